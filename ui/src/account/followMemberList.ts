// When the access panel's member list loads: whenever its source is set or changes (the online
// project while the panel is open and a token is held), and again each time the open documents'
// connection comes (back) online. Call once from the panel's owner.

import { createEffect, on } from 'solid-js';
import { cloudActions } from '../store/actions/cloud';
import { accessPanelOpen } from '../store/panels';
import { openDocsSignal } from '../store/projectDocs';
import { activeProjectEntry } from '../store/projectList';
import { authToken } from './authStore';

const cloudId = () => activeProjectEntry()?.backendProjectId ?? null;

export function followMemberList(): void {
  createEffect(
    on(
      () => (accessPanelOpen() && authToken() && cloudId() ? `${activeProjectEntry()?.id}\n${cloudId()}` : null),
      (source) => {
        const id = cloudId();
        if (source && id) void cloudActions.loadMembers(id);
      },
    ),
  );
  createEffect(
    on(
      () => openDocsSignal()?.status(),
      (status) => {
        const id = cloudId();
        if (status === 'online' && accessPanelOpen() && authToken() && id) void cloudActions.loadMembers(id);
      },
      { defer: true },
    ),
  );
}
