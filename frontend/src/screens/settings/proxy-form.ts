// The proxy form's record: its starting values, the reading of the back end's answer, the port field,
// and the record a save sends.
import type { ProxyConfig } from '../../api-types';

export const DEFAULT_PROXY: ProxyConfig = {
  enabled: false,
  scheme: 'socks5',
  host: '',
  port: 1080,
  username: null,
  password: null,
};

const MEMBERS = Object.keys(DEFAULT_PROXY) as Array<keyof ProxyConfig>;

// The defaults with every member the answer holds in their place, null values included.
export function proxyFromAnswer(answer: unknown): ProxyConfig {
  const form: Record<string, unknown> = { ...DEFAULT_PROXY };
  if (typeof answer === 'object' && answer !== null) {
    for (const member of MEMBERS) {
      if (member in answer) form[member] = (answer as Record<string, unknown>)[member];
    }
  }
  return form as unknown as ProxyConfig;
}

// Digits only, read as a decimal number; nothing left gives 0.
export function portFromInput(text: string): number {
  const digits = text.replace(/\D/g, '');
  return digits === '' ? 0 : Number(digits);
}

export function portText(port: number): string {
  return port === 0 ? '' : String(port);
}

export function proxyToSave(form: ProxyConfig): ProxyConfig {
  const username = (form.username ?? '').trim();
  const password = form.password ?? '';
  return {
    enabled: form.enabled,
    scheme: form.scheme,
    host: form.host.trim(),
    port: form.port,
    username: username === '' ? null : username,
    password: password === '' ? null : password,
  };
}
