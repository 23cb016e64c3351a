// What a project's sync socket connects to: the sync origin's "/sync" with the cloud project's id
// and the bearer token. No URL without a token, an online project or an acceptable origin.

import { apiOrigin, syncOriginOf } from '../account/apiOrigin';
import { authToken } from '../account/authStore';
import { backendConfig, docNameOf } from '../store/projectList';

export function socketUrlFor(origin: string | null, cloudProjectId: string | null, token: string | null): string | null {
  if (!origin || !cloudProjectId || !token) return null;
  const query = new URLSearchParams({ projectId: cloudProjectId, token });
  return `${syncOriginOf(origin)}/sync?${query.toString()}`;
}

/**
 * The cloud id of the project whose documents are named `docName`: the documents of one
 * project never connect to another project's room, even for a moment during a switch.
 */
export function cloudProjectIdOf(docName: string): string | null {
  return backendConfig.projects.find((p) => docNameOf(p.id) === docName)?.backendProjectId ?? null;
}

/** The sync URL for the documents named `docName`, from the current sign-in and settings. */
export const socketUrlOf = (docName: string): string | null =>
  socketUrlFor(apiOrigin(), cloudProjectIdOf(docName), authToken());
