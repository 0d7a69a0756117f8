// An image that turns invisible while its address fails to load and keeps its place. The failure
// belongs to that address: an element reused for another address shows it again.
import { useState, type ImgHTMLAttributes } from 'react';

export type HidingImageProps = Omit<ImgHTMLAttributes<HTMLImageElement>, 'src' | 'onError'> & { src: string | undefined };

export function HidingImage({ src, style, alt = '', ...rest }: HidingImageProps) {
  const [failed, setFailed] = useState<string | undefined | null>(null);
  const shown = failed === src ? { ...style, visibility: 'hidden' as const } : style;
  return <img {...rest} src={src} alt={alt} style={shown} onError={() => setFailed(src)} />;
}
