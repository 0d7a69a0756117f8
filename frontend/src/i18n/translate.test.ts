import { afterEach, describe, expect, it } from 'vitest';
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { useAppStore } from '../store';
import { lookupText, setDocumentLanguage, translate, translateCurrent, useTranslate } from './index';
import { TEXTS_EN, TEXTS_ES } from './texts';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const isDotted = (key: string) => /^[a-z]+\.[A-Za-z0-9]+$/.test(key);

// The Spanish texts that TEXTS_EN holds as keys, all of them.
const SPANISH_KEYS_OF_EN = [
  "Cargando…",
  "Cancelar",
  "Guardar",
  "Guardado ✓",
  "Añadir",
  "Detener",
  "Error",
  "Todas",
  "Favoritos",
  "Historial",
  "Próximamente",
  "Añadir lista",
  "Editar lista",
  "Actualizando lista…",
  "Pasa el cursor sobre una lista para editarla o quitarla.",
  "URL M3U",
  "Nombre (opcional)",
  "Mi lista",
  "URL de la lista",
  "Servidor",
  "Usuario",
  "Contraseña",
  "Lista M3U",
  "Todas las listas",
  "Quitar lista",
  "Eliminando…",
  "Eliminar",
  "No tienes favoritos aquí. Toca el corazón para guardar.",
  "Aún no has visto nada. Lo que reproduzcas aparecerá aquí.",
  "Vacío. Películas y Series requieren una fuente Xtream.",
  "Sin canales. Añade una lista con el botón +.",
  "Todas las películas",
  "Todas las series",
  "Película",
  "Serie",
  "Cargando guía…",
  "Sin información de programa para este canal.",
  "Sinopsis no disponible para este título.",
  "Sin episodios.",
  "Sin episodios",
  "Cargando episodios…",
  "Cargando información…",
  "Selecciona un canal o serie para ver los detalles",
  "Temporada",
  "Temporadas",
  "Reparto",
  "Quitar de favoritos",
  "Añadir a favoritos",
  "Sin lista",
  "Ilimitada",
  "Expira:",
  "Cuenta de prueba",
  "Preferencias",
  "Recargando…",
  "Transmitiendo ahora",
  "Reproducir",
  "Pausar",
  "Reproduciendo",
  "Silenciar",
  "Activar sonido",
  "Volumen",
  "Volver a la app",
  "Pantalla completa",
  "Salir de pantalla completa",
  "Minimizar",
  "Detener y cerrar video",
  "Pistas de audio",
  "Subtítulos",
  "Sin pistas de audio.",
  "Este contenido no trae subtítulos.",
  "Desactivados",
  "¿Continuar viendo?",
  "Continuar",
  "Te quedaste en",
  "Reanudar desde",
  "Empezar de nuevo",
  "En ventana flotante",
  "Volver",
  "Introduce el PIN",
  "Confirma tu PIN",
  "Categoría bloqueada",
  "PIN incorrecto.",
  "Categorías Live",
  "Categorías Películas",
  "Categorías Series",
  "Actualización auto.",
  "Preview en Home",
  "Idioma",
  "Desactivada",
  "Cada 6 horas",
  "Cada 12 horas",
  "Cada 24 horas",
  "Activado",
  "Desactivado",
  "Proxy activado",
  "Desactivado (conexión directa)",
  "Tipo",
  "Puerto",
  "Usuario (opcional)",
  "Contraseña (opcional)",
  "Aplica a canales en vivo de listas Xtream. Se usa al iniciar la reproducción.",
  "Refresca la lista activa desde el proveedor en segundo plano cuando lleva más de ese tiempo sin actualizarse.",
  "Reproduce el último canal en vivo (silenciado) como fondo en la tarjeta \"Live TV\" del inicio.",
  "No hay categorías disponibles.",
  "Categorías de",
  "en esta lista. Toca para ocultarlas; aplica solo a esta lista y se recuerda al volver.",
  "oculta.",
  "ocultas.",
  "Ocultar todas",
  "Mostrar todas",
  "Crea un PIN para bloquear categorías (p. ej. contenido para adultos).",
  "Nuevo PIN",
  "Repite el PIN",
  "El PIN debe tener al menos 4 dígitos.",
  "Los PIN no coinciden.",
  "Crear PIN",
  "PIN activo",
  "Bloquear ahora",
  "Quitar PIN",
  "Bloquea las categorías que requieran PIN para abrirse:",
  "Solo disponible en macOS. En Windows la tarjeta \"Live TV\" muestra su diseño estático.",
  "Enruta las listas, la API del proveedor, la EPG, las imágenes y el video por el proxy (útil si tu ISP las bloquea). Funciona con SOCKS5 y HTTP. Se aplica a las nuevas reproducciones.",
  "SOCKS5 (DNS por el proxy)",
  "Agregando lista…",
  "Descargando lista",
  "Canales en vivo",
  "Películas",
  "Guardando",
  "Procesando",
  "Esto puede tardar según el tamaño de la lista. No cierres la app.",
];

// The English texts that TEXTS_ES holds as keys, all of them.
const ENGLISH_KEYS_OF_ES = [
  "Welcome Back", "Stream your favorite content. Everything you love, in one place.", "Playlist Status", "Currently Broadcasting", "Live TV", "Access", "premium channels worldwide", "Movies", "Series", "Settings", "Playlists", "Switch Source", "titles", "shows", "Reload", "Exit System", "Home", "TV Guide", "Search channels, movies, series...", "Channels", "Watch Now", "Feature Film", "Documentary", "Cast & Narrators", "View All Credits", "Add Playlist", "Stream Format", "Time Format", "Parental Control", "12 hour format", "24 hour format",
];

describe('tables', () => {
  it('hold exactly the entries they should', () => {
    expect(TEXTS_ES.size).toBe(193);
    expect(TEXTS_EN.size).toBe(292);
    const dottedEs = [...TEXTS_ES.keys()].filter(isDotted);
    expect(dottedEs).toHaveLength(162);
    expect([...TEXTS_EN.keys()].filter(isDotted)).toEqual(dottedEs);
    expect([...TEXTS_ES.keys()].filter((k) => !isDotted(k)).sort()).toEqual([...ENGLISH_KEYS_OF_ES].sort());
    expect([...TEXTS_EN.keys()].filter((k) => !isDotted(k)).sort()).toEqual([...SPANISH_KEYS_OF_EN].sort());
  });

  it('hold no placeholder and no plural entry', () => {
    for (const table of [TEXTS_ES, TEXTS_EN]) {
      for (const [key, text] of table) {
        expect(text).not.toMatch(/\{\w+\}/);
        expect(key).not.toMatch(/\.(one|other)$/);
      }
    }
  });
});

describe('lookupText', () => {
  it.each([
    ['common.close', 'en', 'Cerrar'],
    ['common.close', 'es', 'Cerrar'],
    ['Stream Format', 'es', 'Formato de stream'],
    ['Stream Format', 'en', 'Stream Format'],
    ['Categorías Live', 'en', 'Live Categories'],
    ['Categorías Live', 'es', 'Categorías Live'],
    ['Proxy / SOCKS5', 'es', 'Proxy / SOCKS5'],
    ['Proxy / SOCKS5', 'en', 'Proxy / SOCKS5'],
    ['cats.hiddenOne', 'en', 'hidden.'],
    ['cats.hiddenMany', 'en', 'hidden.'],
    ['cats.hiddenOne', 'es', 'oculta.'],
    ['cats.hiddenMany', 'es', 'ocultas.'],
    ['settings.off', 'es', 'Desactivada'],
    ['settings.disabled', 'es', 'Desactivado'],
    ['Añadir lista', 'en', 'Add playlist'],
    ['Película', 'en', 'Movie'],
    ['Películas', 'en', 'Movies'],
    ['Series', 'en', 'Series'],
    ['Series', 'es', 'Series'],
    ['Home', 'es', 'Inicio'],
    ['Desactivados', 'en', 'Off'],
    ['error.connection', 'fr', 'No se pudo conectar con el proveedor. Revisa tu conexión o el proxy.'],
    ['error.connection', 'EN', 'No se pudo conectar con el proveedor. Revisa tu conexión o el proxy.'],
    ['Error.connection', 'en', 'Error.connection'],
    ['constructor', 'en', 'constructor'],
    ['toString', 'es', 'toString'],
  ])('%s in %s gives %s', (key, language, text) => {
    expect(lookupText(key, language)).toBe(text);
  });
});

describe('translate', () => {
  it.each([
    ['no parameters', 'Hola {name}', undefined, 'Hola {name}'],
    ['an empty map', 'home.welcome', {}, 'Bienvenido'],
    ['a placeholder twice', '{n} de {n}', { n: 3 }, '3 de 3'],
    ['a missing parameter', '{a} y {b}', { a: 'x' }, 'x y {b}'],
    ['a value holding a later placeholder', '{a}', { a: '{b}', b: 'B' }, 'B'],
    ['a value holding an earlier placeholder', '{b}', { a: 'A', b: '{a}' }, '{a}'],
    ['shortest number form', '{x}', { x: 0.1 + 0.2 }, '0.30000000000000004'],
    ['replacement patterns kept literally', '{x}', { x: '$&$1' }, '$&$1'],
    ['count 1 without a plural entry', 'cats.hiddenOne', { count: 1 }, 'oculta.'],
    ['count 0 without a plural entry', 'cats.hiddenMany', { count: 0 }, 'ocultas.'],
    ['count replaces its placeholder', '{count} canales', { count: 2 }, '2 canales'],
    ['count given as text', '{count} x', { count: '1' }, '1 x'],
  ])('with %s', (_case, key, params, expected) => {
    expect(translate(key, 'es', params)).toBe(expected);
  });
});

describe('the store language', () => {
  afterEach(() => {
    localStorage.clear();
    useAppStore.setState({ language: 'es' });
  });

  it('drives translateCurrent, useTranslate and the document language', async () => {
    expect(translateCurrent('nav.home')).toBe('Inicio');
    useAppStore.getState().setLanguage('en');
    expect(localStorage.getItem('iptv.language')).toBe('en');
    expect(translateCurrent('nav.home')).toBe('Home');

    const shown: string[] = [];
    function Label() {
      const t = useTranslate();
      shown.push(t('common.save'));
      return null;
    }
    const root = createRoot(document.createElement('div'));
    await act(async () => root.render(createElement(Label)));
    await act(async () => useAppStore.getState().setLanguage('es'));
    act(() => root.unmount());
    expect(shown).toEqual(['Save', 'Guardar']);

    setDocumentLanguage('fr');
    expect(document.documentElement.lang).toBe('fr');
  });
});
