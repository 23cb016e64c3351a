// Cloud project actions: making the active project online, loading its members and adding a
// collaborator by e-mail.

import {
  collaboratorEmail,
  setAccessBusy,
  setAccessError,
  setCollaboratorEmail,
  setMembers,
  setMembersLoading,
} from '../../account/accessState';
import { authToken } from '../../account/authStore';
import { ApiError, cloudApi } from '../../account/cloudApi';
import { refreshSync } from '../projectDocs';
import { activeProjectEntry, setBackendProjectId } from '../projectList';

const messageOf = (e: unknown, fallback: string) => (e instanceof ApiError ? e.message : fallback);

let loadingFor: string | null = null;

/** Loads the members of the cloud project `cloudId`; a load already running for it is not repeated. */
async function loadMembers(cloudId: string): Promise<void> {
  const token = authToken();
  if (!token || loadingFor === cloudId) return;
  loadingFor = cloudId;
  setMembersLoading(true);
  try {
    const list = await cloudApi.getMembers(token, cloudId);
    if (loadingFor !== cloudId) return;
    setAccessError(null);
    setMembers(Array.isArray(list) ? list : []);
  } catch (e) {
    if (loadingFor !== cloudId) return;
    setAccessError(messageOf(e, 'Failed to load access list'));
    setMembers([]);
  } finally {
    if (loadingFor === cloudId) {
      loadingFor = null;
      setMembersLoading(false);
    }
  }
}

/** Links the active project to a new cloud project, connects it and shows its members. */
async function makeOnline(): Promise<void> {
  const token = authToken();
  const entry = activeProjectEntry();
  if (!token || !entry) return;
  setAccessBusy(true);
  setAccessError(null);
  try {
    const created = await cloudApi.createProject(token, entry.name);
    if (typeof created?._id !== 'string' || created._id === '') throw new Error('no project id in the answer');
    setBackendProjectId(entry.id, created._id);
    refreshSync();
    await loadMembers(created._id);
  } catch (e) {
    setAccessError(messageOf(e, 'Failed to make project online'));
  } finally {
    setAccessBusy(false);
  }
}

/** Adds the typed e-mail (trimmed) as a collaborator of the active online project. */
async function addCollaborator(): Promise<void> {
  const token = authToken();
  const cloudId = activeProjectEntry()?.backendProjectId;
  const email = collaboratorEmail().trim();
  if (!token || !cloudId || !email) return;
  setAccessBusy(true);
  setAccessError(null);
  try {
    const list = await cloudApi.addCollaborator(token, cloudId, email);
    setMembers(Array.isArray(list) ? list : []);
    setCollaboratorEmail('');
  } catch (e) {
    setAccessError(messageOf(e, 'Failed to add collaborator'));
  } finally {
    setAccessBusy(false);
  }
}

export const cloudActions = { makeOnline, loadMembers, addCollaborator };
