// The shared look of the control bar's buttons.
export const BAR_BUTTON =
  'flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-white/10 text-white hover:bg-white/20';
export const BAR_WIDE_BUTTON =
  'flex h-8 shrink-0 items-center gap-1.5 rounded-lg bg-white/10 px-2.5 text-white hover:bg-white/20';
export const ICON_SIZE = 16;
