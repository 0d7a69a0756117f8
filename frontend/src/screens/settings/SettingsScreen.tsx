// The full-window settings view: a grid of tiles, each opening its panel in a dialog.
import {
  Clapperboard,
  Clock,
  Film,
  Globe,
  Languages,
  MonitorPlay,
  RefreshCw,
  ShieldCheck,
  Tv,
  X,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslate } from '../../i18n';
import { getVersion } from '../../shell';
import { DiagnosticsExport } from './DiagnosticsExport';
import { SettingsClock } from './SettingsClock';
import { SettingsTileDialog } from './SettingsTileDialog';
import { SETTINGS_TILES, type SettingsTileId, type TileIcon } from './tiles';

export const SETTINGS_SCREEN_Z = 50;

const ICONS: Record<TileIcon, LucideIcon> = {
  tv: Tv,
  film: Film,
  clapperboard: Clapperboard,
  clock: Clock,
  'refresh-cw': RefreshCw,
  'monitor-play': MonitorPlay,
  globe: Globe,
  'shield-check': ShieldCheck,
  languages: Languages,
};

export function SettingsScreen({ onClose }: { onClose: () => void }) {
  const t = useTranslate();
  const [tile, setTile] = useState<SettingsTileId | null>(null);
  const [version, setVersion] = useState('');

  useEffect(() => {
    getVersion().then(setVersion, () => setVersion(''));
  }, []);

  return (
    <div className="app-bg fixed inset-0 flex flex-col text-neutral-200" style={{ zIndex: SETTINGS_SCREEN_Z }}>
      <div className="flex items-center justify-between px-8 py-5">
        <button
          type="button"
          aria-label={t('common.close')}
          onClick={onClose}
          className="flex h-9 w-9 items-center justify-center rounded-xl bg-white/5 text-neutral-300 hover:bg-white/10 hover:text-white"
        >
          <X size={18} />
        </button>
        <SettingsClock />
      </div>
      <div className="thin-scroll min-h-0 flex-1 overflow-y-auto px-8">
        <div className="mx-auto grid max-w-[48rem] grid-cols-2 gap-4 py-4 min-[40rem]:grid-cols-3 min-[48rem]:grid-cols-4">
          {SETTINGS_TILES.map(({ id, label, icon }) => {
            const Icon = ICONS[icon];
            return (
              <button
                key={id}
                type="button"
                onClick={() => setTile(id)}
                className="flex aspect-square flex-col items-center justify-center gap-3 rounded-2xl border border-white/10 bg-white/[0.03] p-3 text-center text-sm text-neutral-200 transition-colors hover:border-violet-500/60 hover:bg-white/[0.06]"
              >
                <span className="flex h-12 w-12 items-center justify-center rounded-full bg-violet-500/15 text-violet-300">
                  <Icon size={22} />
                </span>
                <span>{t(label)}</span>
              </button>
            );
          })}
        </div>
      </div>
      <div className="flex items-center justify-between gap-4 px-8 py-4 text-xs text-neutral-500">
        <span className="shrink-0">{`Version ${version}`}</span>
        <DiagnosticsExport version={version} />
      </div>
      {tile !== null && <SettingsTileDialog tile={tile} onClose={() => setTile(null)} />}
    </div>
  );
}
