import { createEffect, onMount } from 'solid-js';
import { runSilentUpdate } from '../shell/updater';
import { PreviewSessionProvider } from '../sourcePreview/PreviewSessionProvider';
import { settings } from '../store/settings';
import { BottomNav } from './BottomNav';
import { Middle } from './Middle';
import { ProjectsPanel } from './ProjectsPanel';
import { SettingsPanel } from './SettingsPanel';
import { ToastHost } from './ToastHost';
import { TopBar } from './TopBar';

export function AppFrame() {
  createEffect(() => {
    document.documentElement.setAttribute('data-theme', String(settings.theme));
  });
  onMount(() => void runSilentUpdate());
  return (
    <div class="app">
      <TopBar />
      <PreviewSessionProvider>
        <Middle />
      </PreviewSessionProvider>
      <BottomNav />
      <ProjectsPanel />
      <SettingsPanel />
      <ToastHost />
    </div>
  );
}
