// Page-wide state of the Account panel: its error banner, and the form's mode and inputs, which
// keep their values while the page lives.

import { createSignal } from 'solid-js';

export type AccountMode = 'login' | 'register';

export const [accountError, setAccountError] = createSignal<string | null>(null);
export const [accountMode, setAccountMode] = createSignal<AccountMode>('login');
export const [accountName, setAccountName] = createSignal('');
export const [accountEmail, setAccountEmail] = createSignal('');
export const [accountPassword, setAccountPassword] = createSignal('');
export const [accountBusy, setAccountBusy] = createSignal(false);
