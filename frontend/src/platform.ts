// The platform the page behaves as. Inside the shell it is the profile the shell injects (it stands
// in for Windows); elsewhere the web view's user agent decides. Read once, when the page loads.
import { shellHost, type ShellPlatform } from './shell';

export interface PlatformProfile {
  isWindows: boolean;
  isMac: boolean;
  // Picture-in-picture is offered on Windows and macOS only.
  pipSupported: boolean;
  // Where the "img" scheme is reached; image addresses append "?u=" and the encoded URL.
  imageBase: string;
}

const SCHEME_IMAGE_BASE = 'img://localhost/';

export function readPlatform(injected: ShellPlatform | null, userAgent: string): PlatformProfile {
  if (injected) {
    const isWindows = injected.profile === 'windows';
    const isMac = injected.profile === 'macos';
    return {
      isWindows,
      isMac,
      pipSupported: isWindows || isMac,
      imageBase: injected.imageBase || SCHEME_IMAGE_BASE,
    };
  }
  const agent = userAgent.toLowerCase();
  const isWindows = agent.includes('windows');
  const isMac = agent.includes('mac');
  return {
    isWindows,
    isMac,
    pipSupported: isWindows || isMac,
    imageBase: userAgent.includes('Windows') ? 'http://img.localhost/' : SCHEME_IMAGE_BASE,
  };
}

export const platform: PlatformProfile = readPlatform(
  shellHost()?.platform ?? null,
  typeof navigator === 'undefined' ? '' : navigator.userAgent,
);

export const { isWindows, isMac, pipSupported } = platform;

// The address under which an image element loads a logo, cover or poster; undefined for none.
export function imageUrl(value: string | null | undefined, base = platform.imageBase): string | undefined {
  if (!value) return undefined;
  const trimmed = value.trim();
  if (!trimmed) return undefined;
  if (trimmed.startsWith('data:')) return trimmed;
  return `${base}?u=${encodeURIComponent(trimmed)}`;
}
