// Open flags of the overlay panels that the top bar opens and that belong to no other store.

import { createSignal } from 'solid-js';

const [settingsPanelOpen, setSettingsPanelOpen] = createSignal(false);
export { settingsPanelOpen };
export const openSettingsPanel = () => setSettingsPanelOpen(true);
export const closeSettingsPanel = () => setSettingsPanelOpen(false);

const [accountPanelOpen, setAccountPanelOpen] = createSignal(false);
export { accountPanelOpen };
export const openAccountPanel = () => setAccountPanelOpen(true);
export const closeAccountPanel = () => setAccountPanelOpen(false);

const [accessPanelOpen, setAccessPanelOpen] = createSignal(false);
export { accessPanelOpen };
export const openAccessPanel = () => setAccessPanelOpen(true);
export const closeAccessPanel = () => setAccessPanelOpen(false);
