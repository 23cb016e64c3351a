import { createEffect, onMount } from 'solid-js';
import { AccountPanel } from '../account/AccountPanel';
import { ProjectAccessPanel } from '../account/ProjectAccessPanel';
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
      {/* The access panel's "Log in" opens the Account panel over it, so that one comes later. */}
      <ProjectAccessPanel />
      <AccountPanel />
      <SettingsPanel />
      <ToastHost />
    </div>
  );
}
