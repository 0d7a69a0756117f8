// The two constant text tables, TEXTS_ES and TEXTS_EN, built once when the page loads.
//
// A key is a dotted key ("error.connection") or a literal interface text in one language;
// a key a table lacks shows as itself. So a Spanish literal shows unchanged in Spanish and
// is found in TEXTS_EN, and an English literal the other way round.

// Every dotted key with its Spanish and English text.
const DOTTED: ReadonlyArray<readonly [key: string, es: string, en: string]> = [
  ["common.add", "Añadir", "Add"],
  ["common.back", "Volver", "Return"],
  ["common.cancel", "Cancelar", "Cancel"],
  ["common.close", "Cerrar", "Cerrar"],
  ["common.error", "Error", "Error"],
  ["common.loading", "Cargando…", "Loading…"],
  ["common.save", "Guardar", "Save"],
  ["common.saved", "Guardado ✓", "Saved ✓"],
  ["common.stop", "Detener", "Stop"],
  ["nav.all", "Todas", "All"],
  ["nav.channels", "Canales", "Channels"],
  ["nav.favorites", "Favoritos", "Favorites"],
  ["nav.guide", "Guía TV", "TV Guide"],
  ["nav.history", "Historial", "History"],
  ["nav.home", "Inicio", "Home"],
  ["nav.movies", "Películas", "Movies"],
  ["nav.playlists", "Listas", "Playlists"],
  ["nav.series", "Series", "Series"],
  ["nav.settings", "Ajustes", "Settings"],
  ["search.placeholder", "Buscar canales, películas, series...", "Search channels, movies, series..."],
  ["home.access", "Accede a", "Access"],
  ["home.broadcasting", "Transmitiendo ahora", "Currently Broadcasting"],
  ["home.exit", "Salir", "Exit System"],
  ["home.expires", "Expira:", "Expires:"],
  ["home.liveTv", "TV en Vivo", "Live TV"],
  ["home.noList", "Sin lista", "No playlist"],
  ["home.playlistStatus", "Estado de la lista", "Playlist Status"],
  ["home.prefs", "Preferencias", "Preferences"],
  ["home.premium", "canales premium de todo el mundo", "premium channels worldwide"],
  ["home.reload", "Recargar", "Reload"],
  ["home.reloading", "Recargando…", "Reloading…"],
  ["home.shows", "series", "shows"],
  ["home.switchSource", "Cambiar fuente", "Switch Source"],
  ["home.tagline", "Disfruta tu contenido favorito. Todo lo que te gusta, en un solo lugar.", "Stream your favorite content. Everything you love, in one place."],
  ["home.titles", "títulos", "titles"],
  ["home.trial", "Cuenta de prueba", "Trial account"],
  ["home.unlimited", "Ilimitada", "Unlimited"],
  ["home.welcome", "Bienvenido", "Welcome Back"],
  ["lists.add", "Añadir lista", "Add playlist"],
  ["lists.addPlaylist", "Añadir lista", "Add Playlist"],
  ["lists.adding", "Agregando lista…", "Adding playlist…"],
  ["lists.all", "Todas las listas", "All playlists"],
  ["lists.delete", "Eliminar", "Remove"],
  ["lists.deleting", "Eliminando…", "Removing…"],
  ["lists.downloading", "Descargando lista", "Downloading playlist"],
  ["lists.edit", "Editar lista", "Edit playlist"],
  ["lists.hoverHint", "Pasa el cursor sobre una lista para editarla o quitarla.", "Hover over a playlist to edit or remove it."],
  ["lists.m3u", "Lista M3U", "M3U playlist"],
  ["lists.m3uUrl", "URL M3U", "M3U URL"],
  ["lists.myList", "Mi lista", "My playlist"],
  ["lists.nameOptional", "Nombre (opcional)", "Name (optional)"],
  ["lists.password", "Contraseña", "Password"],
  ["lists.remove", "Quitar lista", "Remove playlist"],
  ["lists.server", "Servidor", "Server"],
  ["lists.slowHint", "Esto puede tardar según el tamaño de la lista. No cierres la app.", "This may take a while depending on the playlist size. Don't close the app."],
  ["lists.updating", "Actualizando lista…", "Updating playlist…"],
  ["lists.url", "URL de la lista", "Playlist URL"],
  ["lists.user", "Usuario", "Username"],
  ["list.allMovies", "Todas las películas", "All movies"],
  ["list.allSeries", "Todas las series", "All series"],
  ["list.emptyVod", "Vacío. Películas y Series requieren una fuente Xtream.", "Empty. Movies and Series require an Xtream source."],
  ["list.noChannels", "Sin canales. Añade una lista con el botón +.", "No channels. Add a playlist with the + button."],
  ["list.noFavorites", "No tienes favoritos aquí. Toca el corazón para guardar.", "No favorites here yet. Tap the heart to save."],
  ["list.noHistory", "Aún no has visto nada. Lo que reproduzcas aparecerá aquí.", "Nothing watched yet. What you play will show up here."],
  ["fav.add", "Añadir a favoritos", "Add to favorites"],
  ["fav.remove", "Quitar de favoritos", "Remove from favorites"],
  ["media.movie", "Película", "Movie"],
  ["media.series", "Serie", "Series"],
  ["detail.cast", "Reparto", "Cast"],
  ["detail.castNarrators", "Reparto y narradores", "Cast & Narrators"],
  ["detail.continue", "Continuar", "Continue"],
  ["detail.documentary", "Documental", "Documentary"],
  ["detail.empty", "Selecciona un canal o serie para ver los detalles", "Select a channel or series to see details"],
  ["detail.featureFilm", "Película", "Feature Film"],
  ["detail.loadingEpisodes", "Cargando episodios…", "Loading episodes…"],
  ["detail.loadingGuide", "Cargando guía…", "Loading guide…"],
  ["detail.loadingInfo", "Cargando información…", "Loading info…"],
  ["detail.noEpg", "Sin información de programa para este canal.", "No program info for this channel."],
  ["detail.noEpisodes", "Sin episodios.", "No episodes."],
  ["detail.noEpisodesShort", "Sin episodios", "No episodes"],
  ["detail.noSynopsis", "Sinopsis no disponible para este título.", "No synopsis available for this title."],
  ["detail.season", "Temporada", "Season"],
  ["detail.seasons", "Temporadas", "Seasons"],
  ["detail.viewCredits", "Ver todos los créditos", "View All Credits"],
  ["detail.watchNow", "Ver ahora", "Watch Now"],
  ["player.exitFullscreen", "Salir de pantalla completa", "Exit fullscreen"],
  ["player.fullscreen", "Pantalla completa", "Fullscreen"],
  ["player.minimize", "Minimizar", "Minimize"],
  ["player.mute", "Silenciar", "Mute"],
  ["player.pause", "Pausar", "Pause"],
  ["player.play", "Reproducir", "Play"],
  ["player.playing", "Reproduciendo", "Playing"],
  ["player.stopAndClose", "Detener y cerrar video", "Stop and close video"],
  ["player.unmute", "Activar sonido", "Unmute"],
  ["player.volume", "Volumen", "Volume"],
  ["tracks.audio", "Pistas de audio", "Audio tracks"],
  ["tracks.noAudio", "Sin pistas de audio.", "No audio tracks."],
  ["tracks.noSubs", "Este contenido no trae subtítulos.", "This content has no subtitles."],
  ["tracks.subs", "Subtítulos", "Subtitles"],
  ["resume.at", "Te quedaste en", "You left off at"],
  ["resume.from", "Reanudar desde", "Resume from"],
  ["resume.restart", "Empezar de nuevo", "Start over"],
  ["resume.title", "¿Continuar viendo?", "Continue watching?"],
  ["pip.back", "Volver a la app", "Back to app"],
  ["pip.floating", "En ventana flotante", "In floating window"],
  ["pin.active", "PIN activo", "PIN active"],
  ["pin.blockHint", "Bloquea las categorías que requieran PIN para abrirse:", "Lock the categories that require a PIN to open:"],
  ["pin.blocked", "Categoría bloqueada", "Locked category"],
  ["pin.confirm", "Confirma tu PIN", "Confirm your PIN"],
  ["pin.create", "Crear PIN", "Create PIN"],
  ["pin.enter", "Introduce el PIN", "Enter PIN"],
  ["pin.hint", "Crea un PIN para bloquear categorías (p. ej. contenido para adultos).", "Create a PIN to lock categories (e.g. adult content)."],
  ["pin.lockNow", "Bloquear ahora", "Lock now"],
  ["pin.minLength", "El PIN debe tener al menos 4 dígitos.", "PIN must be at least 4 digits."],
  ["pin.mismatch", "Los PIN no coinciden.", "PINs don't match."],
  ["pin.new", "Nuevo PIN", "New PIN"],
  ["pin.remove", "Quitar PIN", "Remove PIN"],
  ["pin.repeat", "Repite el PIN", "Repeat PIN"],
  ["pin.wrong", "PIN incorrecto.", "Wrong PIN."],
  ["cats.empty", "No hay categorías disponibles.", "No categories available."],
  ["cats.hiddenMany", "ocultas.", "hidden."],
  ["cats.hiddenOne", "oculta.", "hidden."],
  ["cats.hideAll", "Ocultar todas", "Hide all"],
  ["cats.hint", "en esta lista. Toca para ocultarlas; aplica solo a esta lista y se recuerda al volver.", "in this playlist. Tap to hide them; applies only to this playlist and is remembered."],
  ["cats.of", "Categorías de", "Categories of"],
  ["cats.showAll", "Mostrar todas", "Show all"],
  ["settings.12h", "Formato 12 horas", "12 hour format"],
  ["settings.24h", "Formato 24 horas", "24 hour format"],
  ["settings.autoUpdate", "Actualización auto.", "Auto-update"],
  ["settings.catsLive", "Categorías Live", "Live Categories"],
  ["settings.catsMovie", "Categorías Películas", "Movie Categories"],
  ["settings.catsSeries", "Categorías Series", "Series Categories"],
  ["settings.checkUpdates", "Buscar actualizaciones de la app", "Check for app updates"],
  ["settings.diagnostics", "Exportar diagnóstico", "Export diagnostics"],
  ["settings.diagnosticsSaved", "Diagnóstico guardado en", "Diagnostics saved to"],
  ["settings.disabled", "Desactivado", "Disabled"],
  ["settings.every12h", "Cada 12 horas", "Every 12 hours"],
  ["settings.every24h", "Cada 24 horas", "Every 24 hours"],
  ["settings.every6h", "Cada 6 horas", "Every 6 hours"],
  ["settings.homePreview", "Preview en Home", "Home Preview"],
  ["settings.language", "Idioma", "Language"],
  ["settings.off", "Desactivada", "Disabled"],
  ["settings.on", "Activado", "Enabled"],
  ["settings.parental", "Control parental", "Parental Control"],
  ["settings.proxy", "Proxy / SOCKS5", "Proxy / SOCKS5"],
  ["settings.stream", "Formato de stream", "Stream Format"],
  ["settings.time", "Formato de hora", "Time Format"],
  ["settings.upToDate", "Ya tienes la última versión", "You're on the latest version"],
  ["settings.updateFailed", "No se pudo buscar actualizaciones. Inténtalo más tarde.", "Couldn't check for updates. Try again later."],
  ["proxy.host", "Host / IP", "Host / IP"],
  ["proxy.off", "Desactivado (conexión directa)", "Disabled (direct connection)"],
  ["proxy.on", "Proxy activado", "Proxy enabled"],
  ["proxy.port", "Puerto", "Port"],
  ["proxy.socks5h", "SOCKS5 (DNS por el proxy)", "SOCKS5 (DNS via proxy)"],
  ["proxy.type", "Tipo", "Type"],
  ["error.account", "El proveedor no reconoce estos datos. Revisa la dirección, el usuario y la contraseña; la cuenta puede estar vencida.", "The provider doesn't recognize these details. Check the address, username and password; the account may have expired."],
  ["error.connection", "No se pudo conectar con el proveedor. Revisa tu conexión o el proxy.", "Couldn't connect to the provider. Check your connection or the proxy."],
  ["error.empty", "El proveedor devolvió la lista vacía.", "The provider returned an empty list."],
  ["error.general", "No se pudo completar la operación. Inténtalo de nuevo.", "Couldn't complete the operation. Try again."],
  ["error.keptContent", "Se conservó el contenido anterior.", "Your previous content was kept."],
  ["error.provider", "El proveedor respondió con un error. Inténtalo más tarde.", "The provider returned an error. Try again later."],
  ["error.url", "La dirección no es válida. Debe empezar por http:// o https://.", "The address isn't valid. It must start with http:// or https://."],
];

// Dotted keys whose English text is also a key of TEXTS_ES, mapping to the Spanish text.
const ENGLISH_LITERALS = [
  "nav.channels", "nav.guide", "nav.home", "nav.movies", "nav.playlists", "nav.settings",
  "search.placeholder", "home.access", "home.broadcasting", "home.exit", "home.liveTv",
  "home.playlistStatus", "home.premium", "home.reload", "home.shows", "home.switchSource",
  "home.tagline", "home.titles", "home.welcome", "lists.addPlaylist", "detail.castNarrators",
  "detail.documentary", "detail.featureFilm", "detail.viewCredits", "detail.watchNow",
  "settings.12h", "settings.24h", "settings.parental", "settings.stream", "settings.time",
];

// Dotted keys whose Spanish text is not a key of TEXTS_EN; every other one is.
const NO_SPANISH_LITERAL = new Set([
  "common.close", "nav.channels", "nav.guide", "nav.home", "nav.playlists", "nav.series",
  "nav.settings", "search.placeholder", "home.access", "home.exit", "home.liveTv",
  "home.playlistStatus", "home.premium", "home.reload", "home.shows", "home.switchSource",
  "home.tagline", "home.titles", "home.welcome", "detail.castNarrators", "detail.documentary",
  "detail.viewCredits", "detail.watchNow", "settings.12h", "settings.24h", "settings.checkUpdates",
  "settings.diagnostics", "settings.diagnosticsSaved",
  "settings.parental", "settings.proxy", "settings.stream", "settings.time", "settings.upToDate",
  "settings.updateFailed", "proxy.host", "error.account", "error.connection", "error.empty",
  "error.general", "error.keptContent", "error.provider", "error.url",
]);

// Spanish texts of the interface that no dotted key has.
const SPANISH_ONLY_LITERALS: ReadonlyArray<readonly [es: string, en: string]> = [
  ["Próximamente", "Coming soon"],
  ["Desactivados", "Off"],
  ["Usuario (opcional)", "Username (optional)"],
  ["Contraseña (opcional)", "Password (optional)"],
  ["Aplica a canales en vivo de listas Xtream. Se usa al iniciar la reproducción.", "Applies to live channels from Xtream playlists. Used when playback starts."],
  ["Refresca la lista activa desde el proveedor en segundo plano cuando lleva más de ese tiempo sin actualizarse.", "Refreshes the active playlist from the provider in the background once it's older than this."],
  ["Reproduce el último canal en vivo (silenciado) como fondo en la tarjeta \"Live TV\" del inicio.", "Plays the last live channel (muted) as the background of the \"Live TV\" card on Home."],
  ["Solo disponible en macOS. En Windows la tarjeta \"Live TV\" muestra su diseño estático.", "Only available on macOS. On Windows the \"Live TV\" card shows its static design."],
  ["Enruta las listas, la API del proveedor, la EPG, las imágenes y el video por el proxy (útil si tu ISP las bloquea). Funciona con SOCKS5 y HTTP. Se aplica a las nuevas reproducciones.", "Routes playlists, the provider API, EPG, images and video through the proxy (useful if your ISP blocks them). Works with SOCKS5 and HTTP. Applies to new playbacks."],
  ["Canales en vivo", "Live channels"],
  ["Guardando", "Saving"],
  ["Procesando", "Processing"],
];

function buildSpanish(): ReadonlyMap<string, string> {
  const table = new Map<string, string>();
  const byKey = new Map(DOTTED.map(([key, es, en]) => [key, { es, en }]));
  for (const [key, es] of DOTTED) table.set(key, es);
  for (const key of ENGLISH_LITERALS) {
    const texts = byKey.get(key);
    if (texts) table.set(texts.en, texts.es);
  }
  // The English text of both "nav.series" and "media.series".
  table.set("Series", "Series");
  return table;
}

function buildEnglish(): ReadonlyMap<string, string> {
  const table = new Map<string, string>();
  for (const [key, , en] of DOTTED) table.set(key, en);
  // Where two dotted keys share a Spanish text the first one in the table gives the entry
  // ("Añadir lista" as "lists.add", "Película" as "media.movie").
  for (const [key, es, en] of DOTTED) {
    if (!NO_SPANISH_LITERAL.has(key) && !table.has(es)) table.set(es, en);
  }
  for (const [es, en] of SPANISH_ONLY_LITERALS) table.set(es, en);
  return table;
}

export const TEXTS_ES = buildSpanish();
export const TEXTS_EN = buildEnglish();
