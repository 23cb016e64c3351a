import { createContext, useContext, type ParentProps } from 'solid-js';
import { createPreviewSession, type PreviewSession } from './previewSession';

const PreviewSessionContext = createContext<PreviewSession>();

/** Holds the one preview session shared by the Media page's views and the preview container. */
export function PreviewSessionProvider(props: ParentProps) {
  const session = createPreviewSession();
  return <PreviewSessionContext.Provider value={session}>{props.children}</PreviewSessionContext.Provider>;
}

export function usePreviewSession(): PreviewSession {
  const session = useContext(PreviewSessionContext);
  if (!session) throw new Error('usePreviewSession must be used within a PreviewSessionProvider');
  return session;
}
