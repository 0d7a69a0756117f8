// The root of the window "main": composes the home screen or the browser with the one overlay and
// the player chrome, and the policies that keep the library, the language and playback.
import { useState } from 'react';
import type { PlaylistSummary } from './api-types';
import { useDocumentLanguage } from './i18n';
import { isWindows as platformIsWindows } from './platform';
import { PlaybackWatch, useHomePreview, usePlayerAnswers } from './playback';
import { BrowserScreen } from './screens/browser';
import { HomeScreen } from './screens/home';
import { FullscreenBar, PipPlaceholder, ResumePrompt, TracksPanel, VideoRectController } from './screens/player';
import { PlaylistChooser, PlaylistDialog, useLibraryUpkeep } from './screens/playlists';
import { SettingsScreen } from './screens/settings';
import { useAppStore } from './store';

export type Overlay = 'none' | 'playlists' | 'add' | 'account';

// Tests stand in for the platform.
export function App({ isWindows = platformIsWindows }: { isWindows?: boolean } = {}) {
  const atHome = useAppStore((s) => s.activeNav === 'home');
  const [overlay, setOverlay] = useState<Overlay>('none');
  const [editTarget, setEditTarget] = useState<PlaylistSummary | null>(null);

  useLibraryUpkeep();
  useDocumentLanguage();
  usePlayerAnswers(useAppStore);
  useHomePreview(useAppStore, atHome && overlay === 'none', isWindows);

  return (
    <div className="app-bg flex h-full w-full overflow-hidden text-neutral-200">
      {atHome ? (
        <HomeScreen onPlaylists={() => setOverlay('playlists')} onAccount={() => setOverlay('account')} />
      ) : (
        <BrowserScreen />
      )}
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
      <PlaybackWatch store={useAppStore} />
      <FullscreenBar />
      <PipPlaceholder />
      <TracksPanel />
      <ResumePrompt />
    </div>
  );
}
