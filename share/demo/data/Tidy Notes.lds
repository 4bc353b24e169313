Tidy Notes keeps your notes in order without folders: type, and every note finds its place by the words in it.

Features: instant search, tags, export to plain text & HTML, a tray icon for quick notes.
