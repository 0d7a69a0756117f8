// Sizes of the picture-in-picture control strip, by the window's inner width.
export const PIP_EDGE = 6;

export interface PipControlSizes {
  strip: number;
  button: number;
  icon: number;
  slider: number;
  gap: number;
}

export function pipControlSizes(width: number): PipControlSizes {
  if (width < 320) return { strip: 44, button: 30, icon: 15, slider: 60, gap: 6 };
  if (width < 400) return { strip: 50, button: 33, icon: 16, slider: 80, gap: 7 };
  return { strip: 56, button: 36, icon: 18, slider: 96, gap: 8 };
}
