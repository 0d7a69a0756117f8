// The update check of the settings: looks for a newer version and has the shell install it; the
// line it shows belongs to the opening of the check that started the run.
import { checkUpdate, downloadAndInstall } from '../shell';
import { ownSlice } from '../slice';
import type { AppState } from '../store';

export interface UpdateSlice {
  // The update check's line: a text key, or the offered version as the endpoint gives it.
  updateLine: { key: string } | { version: string } | null;
  // Kept here rather than in the screen, so reopening the settings cannot start a second run.
  updateRunning: boolean;

  // Checks for a newer version and has the shell install it; ignored while a run is under way.
  checkForUpdate: () => Promise<void>;
  // A new opening of the update check: it starts with no line, and the outcome of a run started
  // before it is not shown.
  forgetUpdateLine: () => void;
}

export const createUpdateSlice = ownSlice<AppState, UpdateSlice>((set, get) => {
  // Raised by each opening of the update check; a run writes its line only into its own opening.
  let updateOpening = 0;

  return {
    updateLine: null,
    updateRunning: false,

    checkForUpdate: async () => {
      if (get().updateRunning) return;
      const opening = updateOpening;
      const show = (line: UpdateSlice['updateLine']) => {
        if (opening === updateOpening) set({ updateLine: line });
      };
      set({ updateRunning: true, updateLine: null });
      try {
        const offer = await checkUpdate();
        if (offer === null) {
          show({ key: 'settings.upToDate' });
          return;
        }
        show({ version: offer.version });
        await downloadAndInstall(offer);
      } catch {
        show({ key: 'settings.updateFailed' });
      } finally {
        set({ updateRunning: false });
      }
    },
    forgetUpdateLine: () => {
      updateOpening += 1;
      set({ updateLine: null });
    },
  };
});
