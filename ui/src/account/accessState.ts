// Page-wide state of the project access panel: the member list shown, its loading mark, the busy
// mark of Make Online and of adding, the error banner and the e-mail input. Closing the panel
// keeps all of it.

import { createSignal } from 'solid-js';
import type { CloudMember } from './cloudApi';

export const [members, setMembers] = createSignal<CloudMember[]>([]);
export const [membersLoading, setMembersLoading] = createSignal(false);
export const [accessBusy, setAccessBusy] = createSignal(false);
export const [accessError, setAccessError] = createSignal<string | null>(null);
export const [collaboratorEmail, setCollaboratorEmail] = createSignal('');
