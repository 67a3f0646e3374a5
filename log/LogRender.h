#pragma once

class LogEntry2;
class StringBuffer;

// The three renderings of a log tree, walked depth first from |root| with
// children in the order they were added. Each appends to |out|; every line
// ends with CR LF. A null root appends nothing.

// renderLogText: indented plain text, two spaces per level.
void renderLogText(const LogEntry2* root, StringBuffer& out);
// renderLogXml: one element per context and data entry, <error> and <info>
// for those kinds, raw text unchanged; texts that hold markup characters,
// tabs or line feeds go into CDATA sections.
void renderLogXml(const LogEntry2* root, StringBuffer& out);
// renderLogHtml: contexts as <blockquote>, lines ended by <br>, texts escaped.
void renderLogHtml(const LogEntry2* root, StringBuffer& out);
