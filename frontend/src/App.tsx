// The root of the window "main": starts the library, keeps the document's language, answers the
// picture-in-picture window, pauses fullscreen playback on Space, runs the periodic refresh check,
// decides when the home preview plays, and lays out the home screen or the browser with the one
// overlay and the player chrome.
import { useEffect, useState } from 'react';
import type { PlaylistSummary } from './api-types';
import { setDocumentLanguage } from './i18n';
import { CategoryPanel } from './screens/categories';
import { ChannelList } from './screens/channels';
import { DetailPanel } from './screens/detail';
import { HomeScreen } from './screens/home';
import { Header, Sidebar } from './screens/navigation';
import { PlaylistChooser, PlaylistDialog } from './screens/playlists';
import { MediaOverlay } from './screens/media';
import {
  FullscreenBar,
  PipPlaceholder,
  PlaybackWatch,
  ResumePrompt,
  TracksPanel,
  VideoRectController,
} from './screens/player';
import { PosterGrid } from './screens/posters';
import { SettingsScreen } from './screens/settings';
import { isWindows as platformIsWindows } from './platform';
import { PIP_EXIT_EVENT, PIP_STOP_EVENT } from './playback';
import { listen, type UnlistenFn } from './shell';
import { useAppStore } from './store';
import { inBackground } from './background';

export const AUTO_REFRESH_CHECK_MS = 1_800_000;

export type Overlay = 'none' | 'playlists' | 'add' | 'account';

// Keys typed into these elements stay theirs.
function typesText(element: Element | null): boolean {
  if (!(element instanceof HTMLElement)) return false;
  return ['INPUT', 'TEXTAREA', 'SELECT'].includes(element.tagName) || element.isContentEditable;
}

// Subscribes to a window event; the subscription ends once its call has completed, even after an
// early removal.
function subscribe(name: string, handler: () => void): () => void {
  let removed = false;
  let unlisten: UnlistenFn | null = null;
  listen(name, handler).then(
    (stop) => {
      if (removed) stop();
      else unlisten = stop;
    },
    () => undefined,
  );
  return () => {
    removed = true;
    unlisten?.();
  };
}

// Tests stand in for the platform.
export function App({ isWindows = platformIsWindows }: { isWindows?: boolean } = {}) {
  const init = useAppStore((s) => s.init);
  const maybeAutoUpdate = useAppStore((s) => s.maybeAutoUpdate);
  const activeNav = useAppStore((s) => s.activeNav);
  const contentType = useAppStore((s) => s.contentType);
  const language = useAppStore((s) => s.language);
  const startHomePreview = useAppStore((s) => s.startHomePreview);
  const stopHomePreview = useAppStore((s) => s.stopHomePreview);
  const lastLiveChannel = useAppStore((s) => s.lastLiveChannel);
  const homePreviewEnabled = useAppStore((s) => s.homePreviewEnabled);
  const [overlay, setOverlay] = useState<Overlay>('none');
  const [editTarget, setEditTarget] = useState<PlaylistSummary | null>(null);

  useEffect(() => {
    inBackground(init());
  }, [init]);

  useEffect(() => {
    setDocumentLanguage(language);
  }, [language]);

  useEffect(() => {
    const offExit = subscribe(PIP_EXIT_EVENT, () => inBackground(useAppStore.getState().exitPip()));
    const offStop = subscribe(PIP_STOP_EVENT, () => inBackground(useAppStore.getState().stop()));
    return () => {
      offExit();
      offStop();
    };
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.code !== 'Space' && event.key !== ' ') return;
      const { videoMode, togglePause } = useAppStore.getState();
      if (videoMode !== 'fullscreen' || typesText(document.activeElement)) return;
      event.preventDefault();
      togglePause();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    const timer = setInterval(() => inBackground(maybeAutoUpdate()), AUTO_REFRESH_CHECK_MS);
    return () => clearInterval(timer);
  }, [maybeAutoUpdate]);

  useEffect(() => {
    const atHome = activeNav === 'home' && overlay === 'none';
    const mode = useAppStore.getState().videoMode;
    if (!atHome) {
      if (mode === 'home') stopHomePreview();
    } else if (lastLiveChannel && homePreviewEnabled && !isWindows) {
      inBackground(startHomePreview());
    } else if (mode !== 'off') {
      inBackground(useAppStore.getState().stop());
    }
  }, [activeNav, overlay, lastLiveChannel, homePreviewEnabled, isWindows, startHomePreview, stopHomePreview]);

  const vod = contentType === 'movie' || contentType === 'series';

  const overlays = (
    <>
      {overlay === 'playlists' && (
        <PlaylistChooser
          onClose={() => setOverlay('none')}
          onAdd={() => {
            setEditTarget(null);
            setOverlay('add');
          }}
          onEdit={(playlist) => {
            setEditTarget(playlist);
            setOverlay('add');
          }}
        />
      )}
      {overlay === 'add' && (
        <PlaylistDialog
          edit={editTarget ?? undefined}
          onClose={() => {
            setOverlay('none');
            setEditTarget(null);
          }}
        />
      )}
      {overlay === 'account' && <SettingsScreen onClose={() => setOverlay('none')} />}
      <VideoRectController />
      <PlaybackWatch />
      <FullscreenBar />
      <PipPlaceholder />
      <TracksPanel />
      <ResumePrompt />
    </>
  );

  if (activeNav === 'home') {
    return (
      <div className="app-bg flex h-full w-full overflow-hidden text-neutral-200">
        <HomeScreen onPlaylists={() => setOverlay('playlists')} onAccount={() => setOverlay('account')} />
        {overlays}
      </div>
    );
  }

  return (
    <div className="app-bg flex h-full w-full overflow-hidden text-neutral-200">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header />
        <div className="flex min-h-0 flex-1">
          <CategoryPanel />
          {vod ? (
            <PosterGrid />
          ) : (
            <>
              <ChannelList />
              <DetailPanel />
            </>
          )}
        </div>
      </div>
      {vod && <MediaOverlay />}
      {overlays}
    </div>
  );
}
