// The sign-in providers' marks, drawn at 16 x 16 beside their buttons' labels.

import { Match, Switch } from 'solid-js';
import type { Provider } from './cloudApi';

export function ProviderLogo(props: { provider: Provider }) {
  return (
    <svg class="account__oauth-logo" width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <Switch>
        <Match when={props.provider === 'google'}>
          <path d="M15.5 8.2c0-.6-.1-1.1-.2-1.6H8v3h4.2a3.6 3.6 0 0 1-1.6 2.4v2h2.6c1.5-1.4 2.3-3.4 2.3-5.8z" fill="#4285F4" />
          <path d="M8 16c2.2 0 4-.7 5.3-2l-2.6-2c-.7.5-1.6.8-2.7.8-2.1 0-3.9-1.4-4.5-3.3H.8v2.1A8 8 0 0 0 8 16z" fill="#34A853" />
          <path d="M3.5 9.5a4.8 4.8 0 0 1 0-3V4.4H.8a8 8 0 0 0 0 7.2l2.7-2.1z" fill="#FBBC05" />
          <path d="M8 3.2c1.2 0 2.2.4 3.1 1.2l2.3-2.3A8 8 0 0 0 .8 4.4l2.7 2.1C4.1 4.6 5.9 3.2 8 3.2z" fill="#EA4335" />
        </Match>
        <Match when={props.provider === 'github'}>
          <path
            fill="currentColor"
            d="M8 0a8 8 0 0 0-2.5 15.6c.4 0 .5-.2.5-.4v-1.5c-2.2.5-2.7-1-2.7-1-.4-.9-.9-1.2-.9-1.2-.7-.5.1-.5.1-.5.8.1 1.2.8 1.2.8.7 1.3 1.9.9 2.3.7.1-.5.3-.9.5-1.1-1.8-.2-3.6-.9-3.6-4 0-.9.3-1.6.8-2.1-.1-.2-.4-1 .1-2.1 0 0 .7-.2 2.2.8a7.5 7.5 0 0 1 4 0c1.5-1 2.2-.8 2.2-.8.4 1.1.2 1.9.1 2.1.5.6.8 1.3.8 2.1 0 3.1-1.9 3.8-3.6 4 .3.3.6.8.6 1.5v2.2c0 .2.1.5.6.4A8 8 0 0 0 8 0z"
          />
        </Match>
        <Match when={props.provider === 'microsoft'}>
          <rect x="0.5" y="0.5" width="7" height="7" fill="#F25022" />
          <rect x="8.5" y="0.5" width="7" height="7" fill="#7FBA00" />
          <rect x="0.5" y="8.5" width="7" height="7" fill="#00A4EF" />
          <rect x="8.5" y="8.5" width="7" height="7" fill="#FFB900" />
        </Match>
        <Match when={props.provider === 'apple'}>
          <path
            fill="currentColor"
            d="M11.2 8.5c0-1.6 1.3-2.4 1.4-2.4-.8-1.1-2-1.3-2.4-1.3-1-.1-2 .6-2.5.6s-1.3-.6-2.2-.6C4.4 4.8 3.3 5.5 2.7 6.6c-1.2 2.1-.3 5.2.9 6.9.6.8 1.2 1.7 2.1 1.7.8 0 1.2-.5 2.2-.5s1.3.5 2.2.5c.9 0 1.5-.8 2-1.7.7-1 .9-1.9.9-1.9s-1.8-.7-1.8-3.1zM9.6 3.7c.5-.6.8-1.4.7-2.2-.7 0-1.5.5-2 1.1-.4.5-.8 1.3-.7 2.1.8.1 1.5-.4 2-1z"
          />
        </Match>
      </Switch>
    </svg>
  );
}
