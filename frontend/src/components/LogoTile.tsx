// A square logo with fixed size (nothing reflows while it loads), or the name's first letters.
import { imageUrl } from '../platform';
import { HidingImage } from './HidingImage';

export interface LogoTileProps {
  src: string | null | undefined;
  name: string;
  size?: number;
  lazy?: boolean;
}

export function LogoTile({ src, name, size = 32, lazy = true }: LogoTileProps) {
  const box = { width: size, height: size };
  if (src) {
    return (
      <HidingImage
        src={imageUrl(src)}
        loading={lazy ? 'lazy' : 'eager'}
        width={size}
        height={size}
        style={box}
        className="shrink-0 rounded-md bg-black/40 object-contain"
      />
    );
  }
  return (
    <span
      style={box}
      className="flex shrink-0 items-center justify-center rounded-md bg-violet-500/15 text-[10px] font-semibold text-violet-200"
    >
      {Array.from(name).slice(0, 2).join('').toUpperCase()}
    </span>
  );
}
