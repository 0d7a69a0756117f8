// A square logo with fixed size (nothing reflows while it loads), or the name's first letters.
import { imageUrl } from '../platform';

// An image that fails to load turns invisible and keeps its place.
export function hideBroken(event: { currentTarget: HTMLElement }): void {
  event.currentTarget.style.visibility = 'hidden';
}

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
      <img
        src={imageUrl(src)}
        alt=""
        loading={lazy ? 'lazy' : 'eager'}
        width={size}
        height={size}
        style={box}
        onError={hideBroken}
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
