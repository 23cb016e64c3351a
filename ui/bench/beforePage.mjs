// The test page of an earlier revision, for the benchmarks that print before and after in one run
// (VELTO_BENCH_BEFORE=REV).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { uiRoot } from '../tests/browser/harness.mjs';

/** The test page of revision `rev`, exported into the build folder and built there. */
export function pageOf(rev) {
  const repo = join(uiRoot, '..');
  const short = execFileSync('git', ['rev-parse', '--short', `${rev}^{commit}`], { cwd: repo, encoding: 'utf8' }).trim();
  const tree = join(repo, 'build', 'bench', `ui-before-${short}`);
  const dist = join(tree, 'dist-test');
  if (!existsSync(join(dist, 'edit.html'))) {
    rmSync(tree, { recursive: true, force: true });
    mkdirSync(tree, { recursive: true });
    execFileSync('sh', ['-c', `git archive "${short}:ui" | tar -x -C "${tree}"`], { cwd: repo, stdio: 'inherit' });
    symlinkSync(join(uiRoot, 'node_modules'), join(tree, 'node_modules'));
    execFileSync('npx', ['vite', 'build', '--logLevel', 'warn', '--config', 'tests/browser/pages/vite.config.mjs'], { cwd: tree, stdio: 'inherit' });
  }
  return { label: `before (${short})`, dist };
}
