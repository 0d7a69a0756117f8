// The shell as the rest of the page uses it. Only api.ts calls program commands.
import { shellCall } from './commands';

export { Channel } from './channel';
export { invoke } from './core';
export type {
  CommandArgList,
  CommandArgs,
  CommandReply,
  ProgramCommand,
  ProgramCommands,
} from './program-commands';
export { emit, emitTo, listen, type EventHandler, type ShellEvent, type UnlistenFn } from './event';
export {
  CLOSE_REQUESTED_EVENT,
  CloseRequestedEvent,
  createWindow,
  CurrentWindow,
  getCurrentWindow,
  getWindowByLabel,
  ShellWindow,
  type CloseRequestedHandler,
} from './window';
export type { ResizeDirection, UpdateOffer, WindowOptions } from './commands';
export { checkUpdate, downloadAndInstall } from './updater';
export { dragRegion, DRAG_REGION_ATTRIBUTE, dragRegionOf, installDragRegions } from './drag-region';
export { NO_SHELL_ERROR, shellHost, type ShellHost, type ShellPlatform } from './bridge';

// The program's version, "1.0.1".
export function getVersion(): Promise<string> {
  return shellCall('app.version', {});
}
