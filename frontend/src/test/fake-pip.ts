// A shell whose window "pip" comes and goes with the page's window commands, and the calls in the
// order they were made: each shell call, and set_pip with whether "pip" stood at that moment.
import { createAppStore } from '../store';
import { fakeApi } from './fake-api';
import { installFakeShell, type FakeShell } from './fake-shell';

export interface FakePip {
  shell: FakeShell;
  exists: boolean;
  timeline: string[];
}

export function installFakePip(profile: string): FakePip {
  const pip: FakePip = { shell: installFakeShell('main', profile), exists: false, timeline: [] };
  fakeApi.setPip.mockImplementation((enabled) => {
    pip.timeline.push(`set_pip ${enabled} (pip ${pip.exists ? 'standing' : 'gone'})`);
    return Promise.resolve(null);
  });
  pip.shell.autoReply((m) => {
    pip.timeline.push(m.cmd);
    if (m.cmd === 'window.exists') return pip.exists;
    if (m.cmd === 'window.create') pip.exists = true;
    if (m.cmd === 'window.target_destroy') pip.exists = false;
    return null;
  });
  return pip;
}

// A store playing an address in that mode, with the tracks panel open.
export function playingStore(mode: 'preview' | 'fullscreen' | 'home' | 'off' = 'preview') {
  const store = createAppStore();
  store.setState({ videoMode: mode, playStatus: 'playing', playNonce: 1, currentUrl: 'http://s/a', tracksPanel: true });
  return store;
}
