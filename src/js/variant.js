// Which logins this edition offers; the build writes the edition here.
window.HALVESTA_TOOLS_VARIANT = "@HALVESTA_EDITION@";
