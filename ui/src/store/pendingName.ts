// The name of a project being created, handed from the Projects panel to the first
// initialisation of the new project's documents.

export const PENDING_NAME_KEY = 'velto_pending_project_name';

export function setPendingProjectName(name: string): void {
  try {
    sessionStorage.setItem(PENDING_NAME_KEY, name);
  } catch (e) {
    console.error(`could not save ${PENDING_NAME_KEY} to sessionStorage:`, e);
  }
}

/** Reads and removes the pending name. */
export function takePendingProjectName(): string | null {
  try {
    const value = sessionStorage.getItem(PENDING_NAME_KEY);
    sessionStorage.removeItem(PENDING_NAME_KEY);
    return value;
  } catch {
    return null;
  }
}
