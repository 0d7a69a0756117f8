// Windows as the page sees them: its own window, other windows by label, creation of new ones.
import { addEventSink, NO_SHELL_ERROR, reportHandlerError, shellHost } from './bridge';
import { shellCall, type ResizeDirection, type WindowOptions } from './commands';
import type { UnlistenFn } from './event';

// Sent by the shell to a window whose page takes over its close requests.
export const CLOSE_REQUESTED_EVENT = 'lumora://close-requested';

export class CloseRequestedEvent {
  private prevented = false;
  preventDefault(): void {
    this.prevented = true;
  }
  isPreventDefault(): boolean {
    return this.prevented;
  }
}

export type CloseRequestedHandler = (event: CloseRequestedEvent) => void | Promise<void>;

const done = (): void => undefined;

// A window known by its label. Only close and destroy reach another window.
export class ShellWindow {
  constructor(readonly label: string) {}

  protected isCurrent(): boolean {
    return shellHost()?.label === this.label;
  }

  // Asks the window to close; a page that takes over its close requests may refuse.
  close(): Promise<void> {
    const call = this.isCurrent()
      ? shellCall('window.close', {})
      : shellCall('window.target_close', { label: this.label });
    return call.then(done);
  }

  // Closes the window at once; its page gets no close request.
  destroy(): Promise<void> {
    const call = this.isCurrent()
      ? shellCall('window.destroy', {})
      : shellCall('window.target_destroy', { label: this.label });
    return call.then(done);
  }
}

const closeHandlers = new Set<CloseRequestedHandler>();
let closeSink: UnlistenFn | null = null;
let interceptReady: Promise<void> | null = null;

// Runs every handler; the window goes only when none of them refused.
async function answerCloseRequest(): Promise<void> {
  const event = new CloseRequestedEvent();
  for (const handler of [...closeHandlers]) {
    try {
      await handler(event);
    } catch (error) {
      reportHandlerError(error);
    }
  }
  if (!event.isPreventDefault()) {
    await shellCall('window.destroy', {}).catch(reportHandlerError);
  }
}

function stopIntercepting(): void {
  closeSink?.();
  closeSink = null;
  interceptReady = null;
  shellCall('window.intercept_close', { enabled: false }).catch(() => undefined);
}

// The window that shows this document.
export class CurrentWindow extends ShellWindow {
  setFullscreen(fullscreen: boolean): Promise<void> {
    return shellCall('window.set_fullscreen', { fullscreen }).then(done);
  }

  isFullscreen(): Promise<boolean> {
    return shellCall('window.is_fullscreen', {});
  }

  // Starts moving the window with the pointer; call it from a left-button press.
  startDragging(): Promise<void> {
    return shellCall('window.start_dragging', {}).then(done);
  }

  startResizeDragging(direction: ResizeDirection): Promise<void> {
    return shellCall('window.start_resize_dragging', { direction }).then(done);
  }

  toggleMaximize(): Promise<void> {
    return shellCall('window.toggle_maximize', {}).then(done);
  }

  // Takes over the window's close requests. A handler refuses one with preventDefault; when no
  // handler refuses, the window is destroyed. Resolves once the shell routes requests here.
  async onCloseRequested(handler: CloseRequestedHandler): Promise<UnlistenFn> {
    if (!shellHost()) throw NO_SHELL_ERROR;
    closeHandlers.add(handler);
    if (!interceptReady) {
      closeSink = addEventSink((name) => {
        if (name === CLOSE_REQUESTED_EVENT) void answerCloseRequest();
      });
      interceptReady = shellCall('window.intercept_close', { enabled: true }).then(done);
    }
    try {
      await interceptReady;
    } catch (error) {
      closeHandlers.delete(handler);
      if (closeHandlers.size === 0) {
        closeSink?.();
        closeSink = null;
        interceptReady = null;
      }
      throw error;
    }
    return () => {
      if (closeHandlers.delete(handler) && closeHandlers.size === 0) stopIntercepting();
    };
  }
}

// This document's window. Throws outside the shell.
export function getCurrentWindow(): CurrentWindow {
  const host = shellHost();
  if (!host) throw new Error(NO_SHELL_ERROR);
  return new CurrentWindow(host.label);
}

// The window with that label, or null when none exists.
export async function getWindowByLabel(label: string): Promise<ShellWindow | null> {
  const host = shellHost();
  if (host?.label === label) return new CurrentWindow(label);
  const exists = await shellCall('window.exists', { label });
  return exists ? new ShellWindow(label) : null;
}

// Creates a window; resolves once the shell has made it, fails with the shell's error otherwise.
export async function createWindow(label: string, options: WindowOptions): Promise<ShellWindow> {
  await shellCall('window.create', { label, options });
  return new ShellWindow(label);
}
