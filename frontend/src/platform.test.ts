import { describe, expect, it } from 'vitest';
import { imageUrl, readPlatform } from './platform';

describe('platform profile', () => {
  it.each([
    ['the shell\'s Windows profile', { profile: 'windows', imageBase: 'img://localhost/' }, 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit', { isWindows: true, isMac: false, pipSupported: true, imageBase: 'img://localhost/' }],
    ['a Windows user agent outside the shell', null, 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)', { isWindows: true, isMac: false, pipSupported: true, imageBase: 'http://img.localhost/' }],
    ['a lower-case windows agent', null, 'some windows agent', { isWindows: true, isMac: false, pipSupported: true, imageBase: 'img://localhost/' }],
    ['a Mac user agent', null, 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', { isWindows: false, isMac: true, pipSupported: true, imageBase: 'img://localhost/' }],
    ['a Linux user agent', null, 'Mozilla/5.0 (X11; Linux x86_64)', { isWindows: false, isMac: false, pipSupported: false, imageBase: 'img://localhost/' }],
  ] as const)('from %s', (_case, injected, agent, expected) => {
    expect(readPlatform(injected, agent)).toEqual(expected);
  });
});

describe('imageUrl', () => {
  it.each([
    [null, undefined],
    [undefined, undefined],
    ['', undefined],
    ['   ', undefined],
    ['  data:image/png;base64,AAAA  ', 'data:image/png;base64,AAAA'],
    ['DATA:x', 'img://localhost/?u=DATA%3Ax'],
    [' http://cdn.example/a b&c=ñ.png ', 'img://localhost/?u=http%3A%2F%2Fcdn.example%2Fa%20b%26c%3D%C3%B1.png'],
    ["http://x/-_.!~*'()", "img://localhost/?u=http%3A%2F%2Fx%2F-_.!~*'()"],
  ])('%o gives %o', (value, expected) => {
    expect(imageUrl(value, 'img://localhost/')).toBe(expected);
  });
});
