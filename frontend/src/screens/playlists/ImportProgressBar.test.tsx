import { describe, expect, it } from 'vitest';
import { translate } from '../../i18n';
import { progressFacts } from './ImportProgressBar';

const es = (key: string) => translate(key, 'es');
const en = (key: string) => translate(key, 'en');

describe('progress facts', () => {
  it.each([
    [null, es, 'Descargando lista'],
    [{ stage: 'lists.stageDownload', fraction: 0.426, bytes: 52_428_800 }, es, 'Descargando lista  ·  43%  ·  50.0 MB'],
    [{ stage: 'lists.stageDownload', fraction: 0, bytes: 0 }, es, 'Descargando lista  ·  0%'],
    [{ stage: 'lists.stageDownload', fraction: null, bytes: 1_572_864 }, en, 'Downloading playlist  ·  1.5 MB'],
    [{ stage: 'lists.stageDownload', fraction: 0.005, bytes: 1_000 }, es, 'Descargando lista  ·  1%  ·  0.0 MB'],
    [{ stage: 'lists.stageLive', fraction: null, bytes: 0 }, en, 'Live channels'],
    [{ stage: 'lists.stageSave', fraction: null, bytes: 0 }, en, 'Saving'],
    [{ stage: 'lists.stageMovies', fraction: null, bytes: 0 }, en, 'Movies'],
    [{ stage: 'lists.somethingNew', fraction: null, bytes: 0 }, en, 'Processing'],
  ])('%o reads %s', (progress, t, expected) => {
    expect(progressFacts(progress, t)).toBe(expected);
  });
});
