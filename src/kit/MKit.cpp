// The window kit over Qt Widgets.
