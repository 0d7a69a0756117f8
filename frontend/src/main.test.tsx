import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import type { Root } from 'react-dom/client';
import { installFakeShell, removeFakeShell } from './test/fake-shell';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Every root the entry makes, so that each test unmounts its page and no timer of it outlives
// the test (a page left mounted keeps ticking after the document is gone).
const roots = vi.hoisted(() => [] as Root[]);
vi.mock('react-dom/client', async (original) => {
  const actual = await original<typeof import('react-dom/client')>();
  return {
    ...actual,
    createRoot: (...args: Parameters<typeof actual.createRoot>) => {
      const root = actual.createRoot(...args);
      roots.push(root);
      return root;
    },
  };
});

async function boot(): Promise<Element | null> {
  vi.resetModules();
  await act(async () => {
    await import('./main');
  });
  return document.querySelector('#root > *');
}

describe('bootstrap', () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div>';
  });
  afterEach(() => {
    act(() => {
      for (const root of roots.splice(0)) root.unmount();
    });
    removeFakeShell();
  });

  it.each([
    ['pip', 'bg-black'],
    ['main', 'app-bg'],
    ['other', 'app-bg'],
  ])('the window "%s" mounts the root with class %s', async (label, className) => {
    installFakeShell(label);
    expect((await boot())?.classList.contains(className)).toBe(true);
  });

  it('mounts the main root outside the shell and keeps the document language', async () => {
    localStorage.setItem('iptv.language', 'en');
    expect((await boot())?.classList.contains('app-bg')).toBe(true);
    expect(document.documentElement.lang).toBe('en');
    localStorage.clear();
  });
});
