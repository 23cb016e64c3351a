import { describe, expect, it } from 'vitest';
import { projectActions } from '../../src/store/actions/project';
import { openDocs } from '../../src/store/projectDocs';

describe('project actions', () => {
  it.each([
    ['setFps', () => projectActions.setFps(29.97), { fps: 29.97 }],
    ['setResolution', () => projectActions.setResolution(1280, 720), { width: 1280, height: 720 }],
    ['setName', () => projectActions.setName('Cut'), { name: 'Cut' }],
    ['setFps unchanged value still written', () => projectActions.setFps(24), { fps: 24 }],
  ])('%s is one transaction with the origin "local"', async (_name, act, expected) => {
    const docs = openDocs('project-actions-' + _name);
    await docs.ready;
    docs.project.set('fps', 24);
    const origins: unknown[] = [];
    const changed: string[][] = [];
    docs.remote.on('afterTransaction', (tr) => {
      origins.push(tr.origin);
      changed.push([...(tr.changed.get(docs.project as unknown as Parameters<typeof tr.changed.get>[0]) ?? [])].filter((k): k is string => k !== null).sort());
    });
    act();
    expect(origins).toEqual(['local']);
    expect(changed).toEqual([Object.keys(expected).sort()]);
    expect(docs.project.toJSON()).toMatchObject(expected);
    docs.destroy();
  });
});
