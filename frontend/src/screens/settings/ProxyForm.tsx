// The proxy settings, read from the back end when the panel opens and saved with one button.
import { useEffect, useState, type ReactNode } from 'react';
import { api } from '../../api';
import type { ProxyConfig } from '../../api-types';
import { useTranslate } from '../../i18n';
import { OptionList, type Option } from './OptionList';
import { DEFAULT_PROXY, portFromInput, portText, proxyFromAnswer, proxyToSave } from './proxy-form';

const SWITCH: Option[] = [
  { value: '1', label: 'proxy.on' },
  { value: '0', label: 'proxy.off' },
];

const SCHEMES: Option[] = [
  { value: 'socks5', label: 'SOCKS5' },
  { value: 'socks5h', label: 'proxy.socks5h' },
  { value: 'http', label: 'HTTP' },
];

function Field({ label, className = '', children }: { label: string; className?: string; children: ReactNode }) {
  return (
    <label className={`flex min-w-0 flex-col gap-1.5 ${className}`}>
      <span className="text-xs text-neutral-400">{label}</span>
      {children}
    </label>
  );
}

export function ProxyForm() {
  const t = useTranslate();
  const [form, setForm] = useState<ProxyConfig>(DEFAULT_PROXY);
  const [loading, setLoading] = useState(true);
  const [saved, setSaved] = useState(false);

  useEffect(() => {
    let open = true;
    api.getProxy().then(
      (answer) => {
        if (!open) return;
        setForm(proxyFromAnswer(answer));
        setLoading(false);
      },
      () => {
        if (open) setLoading(false);
      },
    );
    return () => {
      open = false;
    };
  }, []);

  const edit = (change: Partial<ProxyConfig>) => {
    setForm((current) => ({ ...current, ...change }));
    setSaved(false);
  };

  const save = async () => {
    const record = proxyToSave(form);
    try {
      await api.setProxy(record);
    } catch {
      // The form keeps what was typed; the button still offers to save.
      return;
    }
    setForm(record);
    setSaved(true);
  };

  if (loading) return <p className="text-sm text-neutral-500">{t('common.loading')}</p>;

  return (
    <div className="flex flex-col gap-3">
      <OptionList options={SWITCH} value={form.enabled ? '1' : '0'} onChange={(v) => edit({ enabled: v === '1' })} />
      {form.enabled && (
        <>
          <span className="text-xs text-neutral-400">{t('proxy.type')}</span>
          <OptionList options={SCHEMES} value={form.scheme} onChange={(scheme) => edit({ scheme })} />
          <div className="flex gap-3">
            <Field label={t('proxy.host')} className="flex-1">
              <input
                className="input"
                placeholder="127.0.0.1"
                value={form.host}
                onChange={(event) => edit({ host: event.target.value })}
              />
            </Field>
            <Field label={t('proxy.port')} className="w-24 shrink-0">
              <input
                className="input"
                inputMode="numeric"
                placeholder="1080"
                value={portText(form.port)}
                onChange={(event) => edit({ port: portFromInput(event.target.value) })}
              />
            </Field>
          </div>
          <div className="grid grid-cols-2 gap-3">
            <Field label="Usuario (opcional)">
              <input
                className="input"
                placeholder="—"
                value={form.username ?? ''}
                onChange={(event) => edit({ username: event.target.value })}
              />
            </Field>
            <Field label="Contraseña (opcional)">
              <input
                className="input"
                type="password"
                placeholder="—"
                value={form.password ?? ''}
                onChange={(event) => edit({ password: event.target.value })}
              />
            </Field>
          </div>
        </>
      )}
      <button
        type="button"
        onClick={() => void save()}
        className="w-full rounded-xl bg-violet-600 py-2.5 text-sm font-semibold text-white hover:bg-violet-500"
      >
        {t(saved ? 'common.saved' : 'common.save')}
      </button>
      <p className="text-[12px] leading-snug text-neutral-500">
        Enruta las listas, la API del proveedor, la EPG, las imágenes y el video por el proxy (útil si tu ISP las
        bloquea). Funciona con SOCKS5 y HTTP. Se aplica a las nuevas reproducciones.
      </p>
    </div>
  );
}
