// The message for media files an import found but could not read: the engine names them, each
// with its reason, in one `import-skipped` event per import; the page shows them in one warning.

/** One file the engine could not import, as the event names it. */
export interface SkippedFile {
  path: string;
  reason: string;
}

/** Longest file name shown whole, in characters; longer ones keep their start and their end. */
export const NAME_CHARS = 32;
/** Characters kept of a long name's end, where its extension is. */
const NAME_TAIL = 11;
/** At most this many names in one message; the rest are counted. */
export const NAMED_FILES = 5;
/** The warning stays this long, long enough to read a few names. */
export const IMPORT_SKIPPED_TOAST_MS = 10000;

/** The file name of `path` (after its last slash or backslash), cut to NAME_CHARS characters. */
export function shortFileName(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1) || path;
  // By code points, so that no character is cut in half.
  const chars = [...name];
  if (chars.length <= NAME_CHARS) return name;
  const head = NAME_CHARS - NAME_TAIL - 1;
  return `${chars.slice(0, head).join('')}…${chars.slice(-NAME_TAIL).join('')}`;
}

/**
 * One message for the files of an import that were not imported: how many, their names (the first
 * NAMED_FILES) grouped by reason in order of first appearance, and how many more. Empty for none.
 */
export function skippedImportText(files: readonly SkippedFile[]): string {
  if (files.length === 0) return '';
  const groups = new Map<string, string[]>();
  for (const file of files.slice(0, NAMED_FILES)) {
    const names = groups.get(file.reason) ?? [];
    names.push(shortFileName(file.path));
    groups.set(file.reason, names);
  }
  const named = [...groups].map(([reason, names]) => `${names.join(', ')} (${reason})`).join('; ');
  const more = files.length > NAMED_FILES ? ` and ${files.length - NAMED_FILES} more` : '';
  const head = files.length === 1 ? 'Not imported' : `${files.length} files not imported`;
  return `${head}: ${named}${more}`;
}

/** The files of an `import-skipped` payload; entries of another shape are left out. */
export function skippedFilesOf(payload: unknown): SkippedFile[] {
  const files = (payload as { files?: unknown } | null)?.files;
  if (!Array.isArray(files)) return [];
  return files.filter((f): f is SkippedFile => {
    const file = f as Partial<SkippedFile> | null;
    return typeof file?.path === 'string' && typeof file.reason === 'string';
  });
}
