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
const JSX_CASE_PATH = 'src/playback/lint-case.fixture.tsx';
const eslint = new ESLint({
  cwd: root,
  overrideConfig: {
    languageOptions: {
      parserOptions: {
        projectService: {
          allowDefaultProject: ['src/playback/*.fixture.ts', 'src/playback/*.fixture.tsx'],
          defaultProject: 'tsconfig.json',
        },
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

// A helper handed the set that writes another slice's field just below the comment.
const writing = (comment: string) => `${HEAD}export function helper(set: OwnSet<PlaybackSlice>) {
  ${comment}
  set({ listMode: 'history' });
}`;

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

  // Every comment TypeScript takes as a directive is one, in whatever form it reads it (a block
  // comment by its last line, a JSX comment, ts-nocheck in any case), and so is every comment
  // that holds one on a line of its own.
  it.each<[string, string, string[], string?]>([
    ['reports a directive in a JSDoc comment', writing("/** @ts-expect-error the browsing slice's field */"), ['directive']],
    [
      'reports a directive on the last line of a block comment',
      writing("/**\n   * The browsing slice's field.\n   * @ts-expect-error */"),
      ['directive'],
    ],
    ['reports a block directive written without spaces', writing('/**@ts-ignore*/'), ['directive']],
    ['reports a directive running on into a longer word', writing('// @ts-expect-errors'), ['directive']],
    ['reports ts-nocheck above the imports in any case', `// @TS-NOCHECK\n${writing('')}`, ['directive']],
    [
      'reports a directive in a JSX comment',
      `${HEAD}export function Off({ set }: { set: OwnSet<PlaybackSlice> }) {
  return (
    <button onClick={() => set({ videoMode: 'off' })}>
      {/** @ts-expect-error the browsing slice's field */}
      <span onClick={() => set({ listMode: 'history' })} />
    </button>
  );
}`,
      ['directive'],
      JSX_CASE_PATH,
    ],
    ['reports a directive on any line of a block comment', writing('/* @ts-ignore\n   */'), ['directive']],
    ['reports ts-nocheck in a block comment', `/* @ts-nocheck */\n${writing('')}`, ['directive']],
    ['reports ts-nocheck below the first statement', writing('// @ts-nocheck'), ['directive']],
  ])('%s', async (_, text, expected, path) => {
    expect(await findings(text, path)).toEqual(expected);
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
