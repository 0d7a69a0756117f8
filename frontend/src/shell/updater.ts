// The update plugin's commands the page uses: look for a newer version, then fetch and install it.
import { shellCall, type UpdateOffer } from './commands';

// The offer of a newer version, or null when the running one is the latest.
export function checkUpdate(): Promise<UpdateOffer | null> {
  return shellCall('updater.check', {});
}

// Downloads the offer's package, has the shell verify its signature and installs it.
export function downloadAndInstall(offer: UpdateOffer): Promise<void> {
  return shellCall('updater.download_and_install', { rid: offer.rid }).then(() => undefined);
}
