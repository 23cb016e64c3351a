import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { accessError, collaboratorEmail, members, setCollaboratorEmail, setMembers } from '../../src/account/accessState';
import { accountError, setAccountEmail, setAccountMode, setAccountPassword } from '../../src/account/accountPanelState';
import { authState, setAuth } from '../../src/account/authStore';
import { accountActions } from '../../src/store/actions/account';
import { cloudActions } from '../../src/store/actions/cloud';
import { activeProjectEntry, ensureActiveProject, setBackendProjectId } from '../../src/store/projectList';
import { setSettings } from '../../src/store/settings';

const user = { name: 'Ann', email: 'ann@example.com' };
type Answer = { status: number; body: string | null } | 'network';
const serve = (answer: Answer) =>
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => {
      if (answer === 'network') throw new TypeError('Failed to fetch');
      return new Response(answer.body, { status: answer.status });
    }),
  );

beforeEach(async () => {
  setSettings('apiOrigin', 'https://cloud.example');
  ensureActiveProject();
  setBackendProjectId(activeProjectEntry()!.id, null);
  await setAuth({ token: 'tok', user });
});
afterEach(() => vi.unstubAllGlobals());

describe('cloud project actions', () => {
  it.each<[string, Answer, string]>([
    ['a refusal with a message', { status: 402, body: '{"message":"Plan limit reached"}' }, 'Plan limit reached'],
    ['a refusal without one', { status: 500, body: 'oops' }, 'Request failed (500)'],
    ['a network failure', 'network', 'Failed to make project online'],
    ['an answer without an id', { status: 201, body: '{}' }, 'Failed to make project online'],
  ])('Make Online with %s leaves the project local-only', async (_name, answer, message) => {
    serve(answer);
    await cloudActions.makeOnline();
    expect(accessError()).toBe(message);
    expect(activeProjectEntry()!.backendProjectId).toBeNull();
  });

  it('a failed member load shows its error and an empty list; a failed addition keeps list and input', async () => {
    setMembers([{ name: 'Ann', email: 'ann@example.com', role: 'owner' }]);
    serve('network');
    await cloudActions.loadMembers('p1');
    expect([accessError(), members()]).toEqual(['Failed to load access list', []]);

    setBackendProjectId(activeProjectEntry()!.id, 'p1');
    setMembers([{ name: 'Ann', email: 'ann@example.com', role: 'owner' }]);
    setCollaboratorEmail(' bob@example.com ');
    serve('network');
    await cloudActions.addCollaborator();
    expect([accessError(), members().length, collaboratorEmail()]).toEqual(['Failed to add collaborator', 1, ' bob@example.com ']);
  });
});

describe('the Account form', () => {
  it.each<[string, Answer, string]>([
    ['a refusal with a message', { status: 401, body: '{"message":"Invalid email or password"}' }, 'Invalid email or password'],
    ['a network failure', 'network', 'Something went wrong'],
    ['a success whose body is not JSON', { status: 200, body: 'welcome!' }, 'Something went wrong'],
  ])('%s shows its text and leaves the sign-in as it was', async (_name, answer, message) => {
    await setAuth({ token: null, user: null });
    setAccountMode('login');
    setAccountEmail('ann@example.com');
    setAccountPassword('password1');
    serve(answer);
    await accountActions.submitForm();
    expect(accountError()).toBe(message);
    expect(authState()).toEqual({ token: null, user: null });
  });
});
