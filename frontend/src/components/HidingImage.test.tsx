import { fireEvent, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { MovieInfo } from '../api-types';
import { MediaHero } from '../screens/detail/MediaHero';
import { MediaOverlay } from '../screens/media/MediaOverlay';
import { useAppStore } from '../store';
import { channelRows } from '../test/fake-api';
import { LogoTile } from './LogoTile';

const initial = useAppStore.getState();
const hidden = (img: Element) => (img as HTMLElement).style.visibility === 'hidden';
const images = (root: HTMLElement) => Array.from(root.querySelectorAll('img'));

beforeEach(() => localStorage.clear());

describe('an image that fails to load', () => {
  // Each element is picked out by the image it shows; the hero's backdrop never hides.
  it.each<[string, (src: string) => ReactElement, (root: HTMLElement) => HTMLImageElement]>([
    ['a logo tile', (src) => <LogoTile src={src} name="Uno" />, (root) => images(root)[0]!],
    [
      "the preview's front image",
      (src) => <MediaHero src={src} name="Uno" videoRegion loading={false} error={null} />,
      (root) => images(root).find((img) => !img.hasAttribute('aria-hidden'))!,
    ],
  ])('in %s hides only itself: the next address shows', (_, element, pick) => {
    const { container, rerender } = render(element('http://s/broken.png'));
    fireEvent.error(pick(container));
    expect(hidden(pick(container))).toBe(true);
    rerender(element('http://s/fine.png'));
    expect(pick(container).getAttribute('src')).toContain('fine.png');
    expect(hidden(pick(container))).toBe(false);
  });

  it('is tried again when its address comes back: A, B, then A shows until A fails again', () => {
    const { container, rerender } = render(<LogoTile src="http://s/a.png" name="Uno" />);
    const img = () => images(container)[0]!;
    fireEvent.error(img());
    rerender(<LogoTile src="http://s/b.png" name="Uno" />);
    rerender(<LogoTile src="http://s/a.png" name="Uno" />);
    expect(img().getAttribute('src')).toContain('a.png');
    expect(hidden(img())).toBe(false);
    fireEvent.error(img());
    expect(hidden(img())).toBe(true);
  });

  const info: MovieInfo = {
    plot: '', cast: '', director: '', genre: '', release_date: '', duration: '', rating: '', backdrop: 'http://s/back.jpg',
  };
  it.each([
    ['the backdrop', info, 'back.jpg'],
    ['the blurred poster standing in for a backdrop', { ...info, backdrop: ' ' }, 'poster.jpg'],
  ])('on the media overlay, %s hides and the shading stays', (_, mediaInfo, file) => {
    const [movie] = channelRows(1, { contentType: 'movie' });
    useAppStore.setState({ ...initial, contentType: 'movie', selectedChannel: { ...movie!, logo: 'http://s/poster.jpg' }, mediaInfo });
    const { container } = render(<MediaOverlay />);
    const layer = container.firstElementChild!;
    const background = layer.firstElementChild as HTMLImageElement;
    expect(background.getAttribute('src')).toContain(file);
    fireEvent.error(background);
    expect(hidden(background)).toBe(true);
    const shades = Array.from(layer.children).filter((child) => (child as HTMLElement).style.background.includes('gradient'));
    expect(shades).toHaveLength(2);
  });

  it('on the media overlay, the poster in its column hides and keeps its place', () => {
    const [movie] = channelRows(1, { contentType: 'movie' });
    useAppStore.setState({ ...initial, contentType: 'movie', selectedChannel: { ...movie!, logo: 'http://s/poster.jpg' }, mediaInfo: null });
    const { container } = render(<MediaOverlay />);
    const poster = images(container).find((img) => !img.hasAttribute('aria-hidden'))!;
    fireEvent.error(poster);
    expect(hidden(poster)).toBe(true);
  });
});
