// The playlist chooser and the add / edit dialog.
export { PlaylistChooser, type PlaylistChooserProps } from './PlaylistChooser';
export { PlaylistDialog, type PlaylistDialogProps } from './PlaylistDialog';
export { AUTO_REFRESH_CHECK_MS, useLibraryUpkeep } from './use-library-upkeep';
