// The shell's stand-in page until the front end is built: shows the window label it runs in.
const shell = window.__lumoraShell;
const root = document.getElementById("root");
root.textContent = shell ? `Lumoracast (${shell.label})` : "Lumoracast (outside the shell)";
