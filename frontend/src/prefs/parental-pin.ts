// The parental PIN in stored form: a salted PBKDF2 hash, never the PIN itself.
//
// Stored text: "$pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>". The leading "$" cannot
// occur in base64, so it is never taken for the older form, which is plain base64 of the digits.
import { KEYS } from './keys';
import { readText, removeKey, writeText } from './storage';

const MARKER = '$pbkdf2-sha256$';
const PBKDF2_ITERATIONS = 100_000;
const SALT_BYTES = 16;
const HASH_BITS = 256;

export type ParentalPinRecord =
  | {
      readonly form: 'hashed';
      readonly text: string;
      readonly iterations: number;
      readonly salt: Uint8Array;
      readonly hash: Uint8Array;
    }
  | { readonly form: 'older'; readonly text: string; readonly pin: string };

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function fromBase64(text: string): Uint8Array | null {
  try {
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

// The record a stored text holds, or null when it is neither form.
export function parsePinRecord(text: string | null): ParentalPinRecord | null {
  if (!text) return null;
  if (text.startsWith(MARKER)) {
    const [iterationsText, saltText, hashText, ...rest] = text.slice(MARKER.length).split('$');
    if (rest.length > 0 || !iterationsText || !saltText || !hashText) return null;
    if (!/^[1-9][0-9]*$/.test(iterationsText)) return null;
    const salt = fromBase64(saltText);
    const hash = fromBase64(hashText);
    if (!salt || !hash || salt.length === 0 || hash.length * 8 !== HASH_BITS) return null;
    return { form: 'hashed', text, iterations: Number(iterationsText), salt, hash };
  }
  const decoded = fromBase64(text);
  if (!decoded) return null;
  const pin = String.fromCharCode(...decoded);
  return /^[0-9]+$/.test(pin) ? { form: 'older', text, pin } : null;
}

export function readParentalPin(): ParentalPinRecord | null {
  return parsePinRecord(readText(KEYS.parentalPin));
}

// Writes the record's stored form, or removes the key for null.
export function storeParentalPin(record: ParentalPinRecord | null): void {
  if (record === null) removeKey(KEYS.parentalPin);
  else writeText(KEYS.parentalPin, record.text);
}

async function derive(pin: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  const subtle = globalThis.crypto.subtle;
  const key = await subtle.importKey('raw', new TextEncoder().encode(pin), 'PBKDF2', false, [
    'deriveBits',
  ]);
  const bits = await subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as BufferSource, iterations },
    key,
    HASH_BITS,
  );
  return new Uint8Array(bits);
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= (a[i] ?? 0) ^ (b[i] ?? 0);
  return diff === 0;
}

// A hashed record of the PIN with a fresh random salt (not stored yet).
export async function createPinRecord(pin: string): Promise<ParentalPinRecord> {
  const salt = globalThis.crypto.getRandomValues(new Uint8Array(SALT_BYTES));
  const hash = await derive(pin, salt, PBKDF2_ITERATIONS);
  const text = `${MARKER}${PBKDF2_ITERATIONS}$${toBase64(salt)}$${toBase64(hash)}`;
  return { form: 'hashed', text, iterations: PBKDF2_ITERATIONS, salt, hash };
}

// Checks an entered PIN. On a match gives the record to keep: a record in the older form is
// replaced by its hashed form, stored at once. On a mismatch gives null and changes nothing.
export async function checkParentalPin(
  record: ParentalPinRecord,
  entered: string,
): Promise<ParentalPinRecord | null> {
  if (record.form === 'older') {
    if (entered !== record.pin) return null;
    const upgraded = await createPinRecord(entered);
    storeParentalPin(upgraded);
    return upgraded;
  }
  const hash = await derive(entered, record.salt, record.iterations);
  return sameBytes(hash, record.hash) ? record : null;
}
