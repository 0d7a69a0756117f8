// The right-hand column of the live browser: the selected channel, or an invitation to pick one.
import { Tv } from 'lucide-react';
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';
import { ChannelDetail } from './ChannelDetail';
import { DetailActions } from './DetailActions';

export function DetailPanel() {
  const t = useTranslate();
  const hasSelection = useAppStore((s) => s.selectedChannel !== null);
  return (
    <section className="flex min-w-0 flex-[1.4] flex-col p-4">
      <div className="thin-scroll min-h-0 flex-1 overflow-y-auto pr-1">
        {hasSelection ? (
          <ChannelDetail />
        ) : (
          <div className="flex h-full flex-col items-center justify-center gap-3 text-neutral-500">
            <Tv size={40} strokeWidth={1.4} />
            <p className="text-sm">{t('detail.empty')}</p>
          </div>
        )}
      </div>
      {hasSelection && <DetailActions />}
    </section>
  );
}
