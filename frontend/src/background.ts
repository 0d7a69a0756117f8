// Work an action starts without waiting for it: its failure is dropped, as nothing shows it.
export function inBackground(work: Promise<unknown>): void {
  work.catch(() => undefined);
}

export const ignoreFailure = (): undefined => undefined;
