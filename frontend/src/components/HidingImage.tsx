// An image that turns invisible while its address fails to load and keeps its place. A failure
// lasts until the address changes: an element reused for another address, or given an address
// back that failed before, shows it and tries it again.
import { useState, type ImgHTMLAttributes } from 'react';

export type HidingImageProps = Omit<ImgHTMLAttributes<HTMLImageElement>, 'src' | 'onError'> & { src: string | undefined };

export function HidingImage({ src, style, alt = '', ...rest }: HidingImageProps) {
  const [failed, setFailed] = useState<string | undefined | null>(null);
  const [shownSrc, setShownSrc] = useState(src);
  if (shownSrc !== src) {
    setShownSrc(src);
    setFailed(null);
  }
  const shown = failed === src ? { ...style, visibility: 'hidden' as const } : style;
  return <img {...rest} src={src} alt={alt} style={shown} onError={() => setFailed(src)} />;
}
