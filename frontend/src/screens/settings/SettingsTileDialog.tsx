// The modal dialog of one settings tile: its heading, a close button and the tile's panel.
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { Modal } from '../../components/Modal';
import { useTranslate } from '../../i18n';
import { AutoUpdateOptions } from './AutoUpdateOptions';
import { HiddenCategoriesPanel } from './HiddenCategoriesPanel';
import { HomePreviewOptions, LanguageOptions, StreamFormatOptions, TimeFormatOptions } from './OptionPanels';
import { ParentalPanel } from './ParentalPanel';
import { ProxyForm } from './ProxyForm';
import { SETTINGS_TILES, type SettingsTileId } from './tiles';

export const SETTINGS_DIALOG_Z = 55;

function panelOf(id: SettingsTileId): ReactNode {
  switch (id) {
    case 'hide-live':
      return <HiddenCategoriesPanel contentType="live" />;
    case 'hide-movie':
      return <HiddenCategoriesPanel contentType="movie" />;
    case 'hide-series':
      return <HiddenCategoriesPanel contentType="series" />;
    case 'stream':
      return <StreamFormatOptions />;
    case 'time':
      return <TimeFormatOptions />;
    case 'auto-update':
      return <AutoUpdateOptions />;
    case 'home-preview':
      return <HomePreviewOptions />;
    case 'proxy':
      return <ProxyForm />;
    case 'parental':
      return <ParentalPanel />;
    case 'language':
      return <LanguageOptions />;
  }
}

export interface SettingsTileDialogProps {
  tile: SettingsTileId;
  onClose: () => void;
}

export function SettingsTileDialog({ tile, onClose }: SettingsTileDialogProps) {
  const t = useTranslate();
  const label = t(SETTINGS_TILES.find((entry) => entry.id === tile)?.label ?? tile);
  return (
    <Modal title={label} onClose={onClose} z={SETTINGS_DIALOG_Z}>
      <div className="mb-4 flex items-center justify-between gap-3">
        <h2 className="text-lg font-semibold text-white">{label}</h2>
        <button
          type="button"
          aria-label={t('common.close')}
          onClick={onClose}
          className="flex h-8 w-8 items-center justify-center rounded-lg text-neutral-400 hover:bg-white/10 hover:text-white"
        >
          <X size={16} />
        </button>
      </div>
      {panelOf(tile)}
    </Modal>
  );
}
