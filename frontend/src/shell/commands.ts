// The shell's own commands, as the native side names them. Only these are offered to the pages.
import { post } from './bridge';

export type ResizeDirection =
  | 'North'
  | 'South'
  | 'East'
  | 'West'
  | 'NorthEast'
  | 'NorthWest'
  | 'SouthEast'
  | 'SouthWest';

// Options of a window the page creates; the shell applies them once, at creation.
export interface WindowOptions {
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  x?: number;
  y?: number;
  resizable?: boolean;
  decorations?: boolean;
  transparent?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  shadow?: boolean;
  focus?: boolean;
}

// A newer version the update endpoint offers; `rid` is the shell's handle for the later calls.
export interface UpdateOffer {
  rid: number;
  available: boolean;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

interface ShellCommands {
  'window.close': { args: Record<string, never>; reply: null };
  'window.destroy': { args: Record<string, never>; reply: null };
  'window.set_fullscreen': { args: { fullscreen: boolean }; reply: null };
  'window.is_fullscreen': { args: Record<string, never>; reply: boolean };
  'window.start_dragging': { args: Record<string, never>; reply: null };
  'window.start_resize_dragging': { args: { direction: ResizeDirection }; reply: null };
  'window.toggle_maximize': { args: Record<string, never>; reply: null };
  'window.create': { args: { label: string; options: WindowOptions }; reply: null };
  'window.exists': { args: { label: string }; reply: boolean };
  'window.target_close': { args: { label: string }; reply: null };
  'window.target_destroy': { args: { label: string }; reply: null };
  'window.intercept_close': { args: { enabled: boolean }; reply: null };
  'event.emit': { args: { event: string; payload: unknown }; reply: null };
  'event.emit_to': { args: { label: string; event: string; payload: unknown }; reply: null };
  'app.version': { args: Record<string, never>; reply: string };
  'updater.check': { args: Record<string, never>; reply: UpdateOffer | null };
  'updater.download_and_install': { args: { rid: number }; reply: null };
}

export type ShellCommand = keyof ShellCommands;

// Calls one of the shell's own commands; the shell checks it against the window's grants.
export function shellCall<C extends ShellCommand>(
  cmd: C,
  args: ShellCommands[C]['args'],
): Promise<ShellCommands[C]['reply']> {
  return post('shell', cmd, args) as Promise<ShellCommands[C]['reply']>;
}
