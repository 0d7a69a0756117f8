// @vitest-environment node
// The lint rule that keeps type assertions out of every module handed a slice's `set`
// (lint/slice-writers.js), run through ESLint with the page's own configuration.
import { ESLint } from 'eslint';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('..', import.meta.url));
// Texts linted as modules of src/playback that exist only here; they are typed with the page's
// own compiler options.
const CASE_PATH = 'src/playback/lint-case.fixture.ts';
const eslint = new ESLint({
  cwd: root,
  overrideConfig: {
    languageOptions: {
      parserOptions: {
        projectService: { allowDefaultProject: ['src/playback/*.fixture.ts'], defaultProject: 'tsconfig.json' },
      },
    },
  },
});

// What the rule says about the text, as its message ids; a text that does not parse fails here,
// so that no case passes by not being read.
async function findings(text: string, path = CASE_PATH): Promise<string[]> {
  const [result] = await eslint.lintText(text, { filePath: join(root, path) });
  const messages = result?.messages ?? [];
  expect(messages.filter((m) => m.fatal)).toEqual([]);
  return messages.filter((m) => m.ruleId === 'local/slice-writers').map((m) => m.messageId ?? m.message);
}

const HEAD = `import { ownSlice, type FieldsOf, type OwnSet } from '../slice';
import type { AppState } from '../store';
import type { PlaybackSlice } from './playback-slice';
import type { ResumeSlice } from './resume';
`;

describe('the rule against type assertions beside a slice\'s set', () => {
  it.each<[string, string, string[]]>([
    [
      'reports a cast in a slice built with ownSlice',
      `export const slice = ownSlice<AppState, ResumeSlice>((set, get) => ({
  ...get(),
  dropResume: () => set({ pendingPlay: null, resumePrompt: null, videoMode: 'off' } as never),
}));`,
      ['assertion'],
    ],
    [
      'reports an angle-bracket cast too, wherever it stands in the module',
      `const far = <unknown>{ listMode: 'history' };
export const slice = ownSlice<AppState, ResumeSlice>((set, get) => ({ ...get(), dropResume: () => set({}) }));`,
      ['assertion'],
    ],
    [
      'reports a cast in a helper handed the set as a parameter',
      `export function helper(set: OwnSet<PlaybackSlice>) {
  set({ listMode: 'history' } as unknown as Partial<FieldsOf<PlaybackSlice>>);
}`,
      ['assertion', 'assertion'],
    ],
    [
      'reports a cast in a helper that writes through a set it finds in an object',
      `export function helper(deps: { set: OwnSet<PlaybackSlice> }) {
  deps.set({ selectedChannel: null } as never);
}`,
      ['assertion'],
    ],
    [
      'reports a cast in a slice whose creator names no set',
      `const rest = {} as Omit<ResumeSlice, 'resumePrompt' | 'pendingPlay'>;
export const slice = ownSlice<AppState, ResumeSlice>(() => ({ resumePrompt: null, pendingPlay: null, ...rest }));`,
      ['assertion'],
    ],
    [
      'reports a type-check directive, which lets a foreign field through as a cast does',
      `export function helper(set: OwnSet<PlaybackSlice>) {
  // @ts-expect-error the browsing slice's field
  set({ listMode: 'history' });
}`,
      ['directive'],
    ],
    [
      'reports the set handed on as a looser type, whose holder the rule could not find',
      `type Loose = (change: Partial<FieldsOf<PlaybackSlice>>) => void;
const later = (write: Loose) => write({});
export function helper(set: OwnSet<PlaybackSlice>) {
  later(set);
  const kept: { write: Loose } = { write: set };
  return kept;
}`,
      ['handedOn', 'handedOn'],
    ],
    [
      'reports the set handed on through a cast, and the cast',
      `const later = (write: (change: never) => void) => write;
export const helper = (set: OwnSet<PlaybackSlice>) => later(set as never);`,
      ['handedOn', 'assertion'],
    ],
    [
      'leaves a set handed on as itself alone',
      `const later = (write: OwnSet<PlaybackSlice>) => write({ videoMode: 'off' });
export function helper(set: OwnSet<PlaybackSlice>) {
  later(set);
}`,
      [],
    ],
    [
      'leaves a const assertion beside a set alone',
      `export function helper(set: OwnSet<PlaybackSlice>) {
  set({ videoMode: 'off' } as const);
}`,
      [],
    ],
    [
      'leaves the casts of a module handed no set alone',
      `export const read = (text: string) => JSON.parse(text) as unknown as number;
export const names = (s: AppState) => <Partial<ResumeSlice>>{ resumePrompt: s.resumePrompt };
export const pick = ownSlice;`,
      [],
    ],
  ])('%s', async (_, body, expected) => {
    expect(await findings(HEAD + body)).toEqual(expected);
  });
});

// The modules of the tree that build a slice or are handed its set, found by their text; slice.ts
// makes that set from the store's own.
function sliceModules(folder = join(root, 'src')): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === 'test' ? [] : sliceModules(path);
    if (!/\.tsx?$/.test(entry.name) || /\.test(-d)?\.tsx?$/.test(entry.name)) return [];
    const module = relative(root, path);
    if (module === join('src', 'slice.ts')) return [];
    return /ownSlice<|: OwnSet</.test(readFileSync(path, 'utf8')) ? [module] : [];
  });
}

describe('the modules of the tree handed a slice\'s set', () => {
  it('reports the resume slice writing another slice\'s field through a cast', async () => {
    const path = 'src/playback/resume.ts';
    const own = 'set({ pendingPlay: null, resumePrompt: null });';
    const text = readFileSync(join(root, path), 'utf8');
    expect(text).toContain(own);
    expect(await findings(text, path)).toEqual([]);
    const planted = text.replace(own, "set({ pendingPlay: null, resumePrompt: null, videoMode: 'off' } as never);");
    expect(await findings(planted, path)).toEqual(['assertion']);
  });

  const modules = sliceModules();
  it('are found', () => {
    expect(modules).toEqual(
      expect.arrayContaining(['src/playback/resume.ts', 'src/playback/play-engine.ts', 'src/playback/home-preview.ts']),
    );
  });
  it.each(modules)('%s is under the rule', async (path) => {
    const text = readFileSync(join(root, path), 'utf8');
    expect(await findings(`${text}\nexport const planted: unknown = 1 as never;\n`, path)).toEqual(['assertion']);
  });
});
