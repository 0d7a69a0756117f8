// Closing the picture-in-picture window from the window "main".
import { getWindowByLabel } from '../shell';

export const PIP_LABEL = 'pip';

// Destroys the window "pip" when it exists (its page cannot refuse); never fails.
export async function destroyPipWindow(): Promise<void> {
  try {
    const pip = await getWindowByLabel(PIP_LABEL);
    await pip?.destroy();
  } catch {
    // no shell, or the window went away meanwhile
  }
}
