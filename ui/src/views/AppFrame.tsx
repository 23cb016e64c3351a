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
import { ViewBoundary } from './ViewBoundary';

export function AppFrame() {
  createEffect(() => {
    document.documentElement.setAttribute('data-theme', String(settings.theme));
  });
  onMount(() => void runSilentUpdate());
  return (
    <div class="app">
      <ViewBoundary name="top bar">
        <TopBar />
      </ViewBoundary>
      <PreviewSessionProvider>
        <Middle />
      </PreviewSessionProvider>
      <ViewBoundary name="navigation">
        <BottomNav />
      </ViewBoundary>
      <ViewBoundary name="projects">
        <ProjectsPanel />
      </ViewBoundary>
      {/* The access panel's "Log in" opens the Account panel over it, so that one comes later. */}
      <ViewBoundary name="project access">
        <ProjectAccessPanel />
      </ViewBoundary>
      <ViewBoundary name="account">
        <AccountPanel />
      </ViewBoundary>
      <ViewBoundary name="settings">
        <SettingsPanel />
      </ViewBoundary>
      <ToastHost />
    </div>
  );
}
